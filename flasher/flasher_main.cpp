#include "flasher/flasher_main.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cardaccess/serial_port.h"
#include "flasher/fat_date_time.h"
#include "flasher/flasher_link.h"
#include "runtime/clock.h"
#include "runtime/console_port.h"
#include "runtime/program_entry.h"
#include "runtime/user_port.h"

namespace {

constexpr int kConnectAttempts = 6;
constexpr size_t kBlockSize = 512;
constexpr size_t kVersionTextSize = kReplyFrameMax;
// The logger takes this long over a new firmware once it has it.
constexpr uint64_t kProcessingMs = 5000;
// The progress line is redrawn this often while that wait runs.
constexpr uint64_t kWaitStepMs = 100;

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void print_usage() {
  say("\nusage: flasher [source [target]]\n\n"
      "Puts the firmware image <source> (default CARDHOST.FW; at most 15\n"
      "characters of the name are used) as the file <target> (default: the\n"
      "source's name) on the card in the Quorvex logger, and has the logger take\n"
      "it over as its firmware. The logger's firmware version is shown first, and\n"
      "nothing is changed before D is pressed. When sector 0 of the card holds no\n"
      "master boot sector, the logger formats the card first: everything on the\n"
      "card is lost.\n\n"
      "ENVIRONMENT (a value out of range gives the default):\n"
      "  QX_COM<n>_DEVICE  the device of COM port n (default /dev/ttyS<n-1>)\n"
      "  variable     range               default  meaning\n");
  for (const LinkSettingRule& rule : kLinkSettingRules) {
    char range[32];
    std::snprintf(range, sizeof range, "%lu..%lu %s", static_cast<unsigned long>(rule.low),
                  static_cast<unsigned long>(rule.high), rule.unit);
    std::printf("  %-12s %-19s %7lu  %s\n", rule.variable, range, static_cast<unsigned long>(rule.fallback),
                rule.meaning);
  }
  say("\n--help, -h, /? or help shows this text, --version the version.\n"
      "Exit status: 0 when the new firmware version has been shown, else 1.\n\n");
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
    // ESC (the wait said "user break"), or a port that fails its writes
    // (reported by the port): no more attempts.
    if (break_requested() || port_failed()) break;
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

// Reads the whole source file into `image`. False when it cannot be opened
// or not be read to its end (a folder, an I/O error): that is found before
// anything on the card is changed.
bool read_source(const char* name, std::vector<uint8_t>* image) {
  std::FILE* source = std::fopen(name, "rb");
  if (source == nullptr) return false;
  uint8_t block[kBlockSize];
  size_t count;
  while ((count = std::fread(block, 1, sizeof block, source)) > 0) image->insert(image->end(), block, block + count);
  const bool read = !std::ferror(source);
  std::fclose(source);
  return read;
}

// The progress counts the image's bytes and, after them, the wait while the
// logger takes the firmware over, as the bytes the link would carry in that
// time: the percentage and the time left cover the whole download. 0 for an
// empty image, which shows no progress.
uint64_t progress_total(const std::vector<uint8_t>& image, const LinkSettings& settings) {
  if (image.empty()) return 0;
  const uint64_t bytes_per_second = link_port_baud(settings.baudrate, settings.maxrate) / 10;  // 8N1
  return image.size() + bytes_per_second * kProcessingMs / 1000;
}

// The logger's processing wait, counted from `from` to `total`, which the
// count reaches at its end.
void wait_processing(uint64_t from, uint64_t total) {
  const uint64_t start = monotonic_ms();
  for (;;) {
    const uint64_t waited = monotonic_ms() - start;
    if (waited >= kProcessingMs) break;
    if (total != 0) report_progress(from + (total - from) * waited / kProcessingMs, total, ProgressUnit::bytes);
    sleep_ms(kProcessingMs - waited < kWaitStepMs ? kProcessingMs - waited : kWaitStepMs);
  }
  if (total != 0) report_progress(total, total, ProgressUnit::bytes);
}

bool copy_blocks(const std::vector<uint8_t>& image, uint8_t file_number, uint64_t total) {
  say("copying ");
  // Under a progress line the row of dots goes on in a new row before it
  // would wrap into that line.
  const size_t room = console_port_line_room();
  size_t column = sizeof "copying " - 1;
  if (total != 0) report_progress(0, total, ProgressUnit::bytes);
  uint8_t params[kFileHeader + kBlockSize];
  for (size_t at = 0; at < image.size(); at += kBlockSize) {
    const size_t count = image.size() - at < kBlockSize ? image.size() - at : kBlockSize;
    std::memcpy(params + kFileHeader, image.data() + at, count);
    put_current_fat_date_time(params);
    params[kDateTimeSize] = file_number;
    if (!flasher_command(kCmdFileData, params, kFileHeader + count)) {
      hide_progress();
      return false;
    }
    if (room != 0 && column + 1 > room) {
      hide_progress();
      say("\n");
      column = 0;
    }
    say(".");
    ++column;
    report_progress(at + count, total, ProgressUnit::bytes);
  }
  return true;
}

int run(int argc, char** argv) {
  std::printf("FLASHER V1.00 %s\n", kBannerNotice);
  std::fflush(stdout);
  if (argc > 1 && flasher_help_word(argv[1])) {
    print_usage();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return 0;

  const LinkSettings settings = flasher_settings_from_environment();
  if (!flasher_link_open(settings)) return 1;
  if (!connect()) return 1;
  print_version("old firmware version: %s\n");

  say("\nPress D to download new firmware or  any other key to quit\n");
  const int key = wait_for_any_key();
  if (key != 'D' && key != 'd') {
    say("Download aborted.\n");
    return 1;
  }

  // The source first: a run that has nothing to put on the card must not
  // have had it formatted.
  char source_name[16];
  flasher_source_name(argc > 1 ? argv[1] : nullptr, source_name);
  std::vector<uint8_t> image;
  if (!read_source(source_name, &image)) {
    say("error opening source file\n");
    return 1;
  }
  if (!ensure_master_boot_sector()) return 1;

  const char* target = argc > 2 ? argv[2] : source_name;
  uint8_t file_number = 0;
  const uint64_t total = progress_total(image, settings);
  if (!create_target(target, &file_number) || !copy_blocks(image, file_number, total)) return 1;
  flasher_command(kCmdCloseFile, &file_number, 1);  // its outcome does not matter

  // The line stays through the download and the wait; it is taken away
  // before each line end, which would move onto it.
  hide_progress();
  say("\ndownloading ...");
  if (!flasher_command(kCmdTakeFirmware, nullptr, 0)) return 1;
  hide_progress();
  say("\nprocessing ...");
  wait_processing(image.size(), total);
  say("\n");

  if (!flasher_command(kCmdVersion, nullptr, 0)) return 1;
  print_version("new firmware version: %s\n");
  console_port_print_summary("Copied", image.size());
  return 0;
}

}  // namespace

bool flasher_help_word(const char* arg) {
  static const char* const kWords[] = {"--help", "-h", "/?", "help"};
  for (const char* word : kWords) {
    if (strcasecmp(arg, word) == 0) return true;
  }
  return false;
}

void flasher_source_name(const char* arg, char name[16]) {
  std::snprintf(name, 16, "%.15s", arg != nullptr ? arg : "CARDHOST.FW");
}

int flasher_main(int argc, char** argv) {
  const int result = run(argc, argv);
  flasher_link_close();
  return result;
}
