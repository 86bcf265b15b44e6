// The PC Card driver emulator: the KOR driver with its slots and cards, and
// the faults it can be told to show.
//
// kor_sim_answer() answers one device request as the driver would; the
// server (kor_sim_server.h) carries requests to it over the device socket,
// and the command line (kor_sim_options.h) fills in the configuration.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class KorSimRequest { info, status, identify, read, write };
constexpr int kKorSimRequestKinds = 5;

// The request's name on the command line and in the log ("info", "status",
// "identify", "read", "write").
const char* kor_sim_request_name(KorSimRequest request);

// "Fail every request of one kind with `code`, from its `from`-th one on."
struct KorSimFailure {
  KorSimRequest request;
  uint32_t code;
  uint32_t from = 1;
};

struct KorSimSlot {
  std::string image;  // empty: no card in the slot
  bool write_protected = false;
  bool not_ata = false;  // identify answers KOR_ERR_MEDIA_ACCESS
  bool chs = false;      // identify gives cylinders/heads/sectors (word 53 = 0)
  uint16_t cylinders = 0, heads = 0, sectors_per_track = 0;
};

struct KorSimConfig {
  std::string device = "pellixusb";  // socket name (lower-cased)
  std::string dir;                   // empty: $QX_KOR_DIR, else /run/kor
  std::string signature = "KOR";
  std::string driver_name = "Pellix97";
  uint16_t version_major = 2, version_minor = 5;
  uint16_t interface_major = 1, interface_minor = 10;
  int slot_count = -1;  // -1: one more than the highest slot an option names, at least 1
  bool large_offsets = true;
  bool short_reads = false;   // reads deliver 256 bytes
  bool short_writes = false;  // writes accept half the data
  std::vector<KorSimSlot> slots;
  std::vector<KorSimFailure> failures;
  std::string log;  // request log file, empty: none
  std::string model = "QX FLASH CARD", firmware = "1.00", serial = "QX000001";
};

struct KorSimCard {
  int fd = -1;
  uint64_t size = 0;
};

struct KorSim {
  KorSimConfig config;
  std::vector<KorSimCard> cards;              // per slot of config.slots
  uint32_t counts[kKorSimRequestKinds] = {};  // requests seen, per KorSimRequest
  FILE* log = nullptr;
};

// Opens the card images and the log. False with a message in *error.
bool kor_sim_open(KorSim* sim, std::string* error);
void kor_sim_close(KorSim* sim);

// Answers one request: the error code (0 on success); on success *returned
// is the length to report, and the first min(*returned, output_capacity)
// bytes of `output` are the data. Every request is logged as one line.
uint32_t kor_sim_answer(KorSim* sim, uint32_t code, const uint8_t* input, uint32_t input_length, uint8_t* output,
                        uint32_t output_capacity, uint32_t* returned);
