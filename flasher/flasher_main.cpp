#include "flasher/flasher_main.h"

#include <cstdio>
#include <cstring>

#include "flasher/fat_date_time.h"
#include "flasher/flasher_link.h"
#include "runtime/clock.h"
#include "runtime/program_entry.h"
#include "runtime/user_port.h"

namespace {

constexpr int kConnectAttempts = 6;
constexpr size_t kBlockSize = 512;
constexpr size_t kVersionTextSize = kReplyFrameMax;

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Waits for one key press without echo. A key source that can deliver no
// more keys counts as a key other than D.
int wait_for_any_key() {
  for (;;) {
    int key = 0;
    if (key_poll(&key)) return key;
    if (keys_exhausted()) return 0;
    sleep_ms(10);
  }
}

bool connect() {
  set_timeout_messages(false);
  bool connected = false;
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    if (flasher_command(kCmdVersion, nullptr, 0)) {
      connected = true;
      break;
    }
    if (attempt < kConnectAttempts) {
      say("remove memorycard and insert it again\n");
      sleep_ms(1000);
    }
  }
  set_timeout_messages(true);
  return connected;
}

void print_version(const char* format) {
  char text[kVersionTextSize];
  reply_text(text, sizeof text);
  std::printf(format, text);
  std::fflush(stdout);
}

// Reads sector 0 and has the card formatted unless it holds a master boot
// sector.
bool ensure_master_boot_sector() {
  say("checking master bootsector ...\n");
  uint8_t read_params[kSectorParams];
  put_sector_params(read_params, 0, 0);
  // A reply without a whole sector is no answer to the read; formatting on
  // the strength of it could wipe a good card.
  if (!flasher_command(kCmdReadSector, read_params, sizeof read_params) || reply_data_size() < kSectorSize) {
    say("error formatting card\n");
    return false;
  }
  if (has_master_boot_sector(reply_data())) return true;

  say("formatting card ...\n");
  uint8_t params[kFileHeader + kFormatLabelSize];
  put_current_fat_date_time(params);
  params[kDateTimeSize] = 0;
  std::memcpy(params + kFileHeader, "FLASHER", kFormatLabelSize);  // with its zero byte
  if (!flasher_command(kCmdFormat, params, sizeof params)) {
    say("error formatting card\n");
    return false;
  }
  return true;
}

// Creates the target file; its file number goes to *file_number. A name
// too long for one request frame cannot be sent and fails like a refused
// create.
bool create_target(const char* target, uint8_t* file_number) {
  uint8_t params[kRequestParamsMax];
  const size_t name_size = std::strlen(target) + 1;
  bool ok = kFileHeader + name_size <= kRequestParamsMax;
  if (ok) {
    put_current_fat_date_time(params);
    params[kDateTimeSize] = 0;
    std::memcpy(params + kFileHeader, target, name_size);
    ok = flasher_command(kCmdCreateFile, params, kFileHeader + name_size) && reply_data_size() >= 1;
  }
  if (!ok) {
    say("error opening target file\n");
    return false;
  }
  *file_number = reply_data()[0];
  return true;
}

bool copy_blocks(std::FILE* source, uint8_t file_number) {
  say("copying ");
  uint8_t params[kFileHeader + kBlockSize];
  for (;;) {
    std::fflush(stdout);
    const size_t count = std::fread(params + kFileHeader, 1, kBlockSize, source);
    if (count == 0) {
      if (!std::ferror(source)) return true;
      // A source that cannot be read to its end must not become the
      // logger's firmware: the file on the card is closed, not taken over.
      flasher_command(kCmdCloseFile, &file_number, 1);
      say("\nerror reading source file\n");
      return false;
    }
    put_current_fat_date_time(params);
    params[kDateTimeSize] = file_number;
    if (!flasher_command(kCmdFileData, params, kFileHeader + count)) return false;
    say(".");
  }
}

int run(int argc, char** argv) {
  std::printf("FLASHER V1.00 %s\n", kBannerNotice);
  std::fflush(stdout);

  if (!flasher_link_open(flasher_settings_from_environment())) return 1;
  if (!connect()) return 1;
  print_version("old firmware version: %s\n");

  say("\nPress D to download new firmware or  any other key to quit\n");
  const int key = wait_for_any_key();
  if (key != 'D' && key != 'd') {
    say("Download aborted.\n");
    return 1;
  }

  if (!ensure_master_boot_sector()) return 1;

  char source_name[16];
  flasher_source_name(argc > 1 ? argv[1] : nullptr, source_name);
  std::FILE* source = std::fopen(source_name, "rb");
  if (source == nullptr) {
    say("error opening source file\n");
    return 1;
  }
  const char* target = argc > 2 ? argv[2] : source_name;
  uint8_t file_number = 0;
  if (!create_target(target, &file_number) || !copy_blocks(source, file_number)) {
    std::fclose(source);
    return 1;
  }
  std::fclose(source);
  flasher_command(kCmdCloseFile, &file_number, 1);  // its outcome does not matter

  say("\ndownloading ...");
  if (!flasher_command(kCmdTakeFirmware, nullptr, 0)) return 1;
  say("\nprocessing ...");
  sleep_ms(5000);
  say("\n");

  if (!flasher_command(kCmdVersion, nullptr, 0)) return 1;
  print_version("new firmware version: %s\n");
  return 0;
}

}  // namespace

void flasher_source_name(const char* arg, char name[16]) {
  std::snprintf(name, 16, "%.15s", arg != nullptr ? arg : "CARDHOST.FW");
}

int flasher_main(int argc, char** argv) {
  const int result = run(argc, argv);
  flasher_link_close();
  return result;
}
