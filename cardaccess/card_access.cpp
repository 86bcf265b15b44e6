// The card access front end: dispatch on the driver value, open and close
// around the chosen back end, and the reports the back ends share.
#include "cardaccess/card_access.h"

#include <cstdio>
#include <cstring>

#include "cardaccess/kor_protocol.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/shown_name.h"
#include "runtime/system_reason.h"
#include "runtime/user_port.h"

namespace {

// One table of operations per back-end index.
const CardBackend* const kBackends[4] = {&kPcCardBackend, &kLoggerBackend, &kImageFileBackend, &kRemovableDriveBackend};

struct CardState {
  uint32_t capacity = 0;
  BackendIndex index = kBackendImageFile;
  bool open = false;  // a successful open that has not been closed yet
  CardUse use = CardUse::read_write;
  int open_error = 0;  // the system's reason of a failed open, 0 for none
};
CardState g_card;
uint32_t g_access_count = 0;  // not reset: a view must never look valid again

// Each operation starts with nothing open and capacity 0.
void reset_card_state() { g_card = CardState{}; }
const StateReset g_card_reset(reset_card_state);

void close_at_operation_end() { card_close(); }

// Copies the ATA string held in `words` 16-bit words starting at `first_word`
// into `text`, undoing the byte swap of every word and trimming blanks on
// both sides. `text` must hold 2 * words + 1 bytes.
void ata_string(const uint8_t identify[512], int first_word, int words, char* text) {
  const int length = 2 * words;
  for (int i = 0; i < words; ++i) {
    // Words are little-endian; the first character of a pair is the high byte.
    text[2 * i] = static_cast<char>(identify[2 * (first_word + i) + 1]);
    text[2 * i + 1] = static_cast<char>(identify[2 * (first_word + i)]);
  }
  text[length] = '\0';
  size_t end = strnlen(text, static_cast<size_t>(length));
  while (end > 0 && text[end - 1] == ' ') --end;
  text[end] = '\0';
  size_t start = 0;
  while (text[start] == ' ') ++start;
  if (start > 0) memmove(text, text + start, end - start + 1);
}

struct CodeName {
  uint32_t code;
  const char* name;
};
const CodeName kCodeNames[] = {
    {KOR_ERR_PARAMETER, "KOR_ERR_PARAMETER"},     {KOR_ERR_NO_DEVICE, "KOR_ERR_NO_DEVICE"},
    {KOR_ERR_BAD_REQUEST, "KOR_ERR_BAD_REQUEST"}, {KOR_ERR_BAD_SECTOR, "KOR_ERR_BAD_SECTOR"},
    {KOR_ERR_NO_MEMORY, "KOR_ERR_NO_MEMORY"},     {KOR_ERR_PROTECTED, "KOR_ERR_PROTECTED"},
    {KOR_ERR_NOT_READY, "KOR_ERR_NOT_READY"},     {KOR_ERR_MEDIA_ACCESS, "KOR_ERR_MEDIA_ACCESS"},
    {KOR_ERR_READ_FAULT, "KOR_ERR_READ_FAULT"},   {KOR_ERR_WRITE_FAULT, "KOR_ERR_WRITE_FAULT"},
    {KOR_ERR_GENERAL, "KOR_ERR_GENERAL"},
};

}  // namespace

BackendIndex backend_index_for(const char* driver) {
  if (driver == nullptr) driver = "";
  BackendIndex index = kBackendImageFile;
  if (strncmp(driver, "\\\\.\\", 4) == 0) {
    index = kBackendPcCard;
  } else if (strncmp(driver, "****", 4) == 0) {
    index = kBackendLogger;
  }
  // A drive letter wins over everything else.
  if (strlen(driver) == 2 && driver[1] == ':') index = kBackendRemovable;
  return index;
}

bool card_open(CardUse use) {
  const char* driver = tool_options().driver;
  g_card.index = backend_index_for(driver);
  g_card.use = use;
  g_card.open_error = 0;
  if (!kBackends[g_card.index]->open()) {
    if (!stopped_by_user()) {
      error_message("opening PC Card on %s", shown_name(driver).text);
      report_system_reason(driver, g_card.open_error);
    }
    return false;
  }
  g_card.open = true;
  at_operation_end(close_at_operation_end);
  log_line("open card driver %s", driver);
  return true;
}

// Sectors at or above the card capacity are refused here for every back
// end: the capacity may have been lowered by `cardsize`, and a back end
// that reaches a larger card (the logger, the PC Card driver) would read
// and write past the part the user chose. Nothing is reported; the caller
// reports the sector as for any failed access.
namespace {
bool within_capacity(uint32_t sector) { return g_card.open && sector < g_card.capacity; }
}  // namespace

bool sector_read(uint8_t* buffer, uint32_t sector) {
  ++g_access_count;
  if (!within_capacity(sector)) return false;
  return kBackends[g_card.index]->read(buffer, sector);
}

const uint8_t* sector_view(uint32_t sector) {
  ++g_access_count;
  if (!within_capacity(sector) || kBackends[g_card.index]->view == nullptr) return nullptr;
  return kBackends[g_card.index]->view(sector);
}

bool sector_write(const uint8_t* buffer, uint32_t sector) {
  ++g_access_count;
  if (!within_capacity(sector)) return false;
  return kBackends[g_card.index]->write(buffer, sector);
}

uint32_t card_access_count() { return g_access_count; }

CardUse card_use() { return g_card.use; }
void card_open_failed_with(int error) { g_card.open_error = error; }

bool card_unreachable() {
  const CardBackend& backend = *kBackends[g_card.index];
  return g_card.open && backend.unreachable != nullptr && backend.unreachable();
}

bool card_close() {
  ++g_access_count;
  if (!g_card.open) return true;  // already closed: the close runs only once
  g_card.open = false;
  const bool closed = kBackends[g_card.index]->close();
  g_card.capacity = 0;
  if (!closed) {
    error_message("closing PC Card");
    return false;
  }
  return true;
}

uint32_t card_capacity() { return g_card.capacity; }
void set_card_capacity(uint32_t sectors) { g_card.capacity = sectors; }

bool card_capacity_holds(uint64_t needed) {
  const uint32_t capacity = card_capacity();
  if (capacity >= needed) return true;
  error_message("card is too small");
  error_message("%s has %lu usable sector%s, a card needs at least %llu", shown_name(tool_options().driver).text,
                (unsigned long)capacity, capacity == 1 ? "" : "s", (unsigned long long)needed);
  return false;
}

void capacity_report() {
  log_line("capacity %lu sectors (approx. %.1f MB)", static_cast<unsigned long>(g_card.capacity),
           g_card.capacity / 2048.0);
  const uint32_t used = used_capacity(g_card.capacity);
  if (used != g_card.capacity) {
    g_card.capacity = used;
    log_line("used capacity %lu sectors", static_cast<unsigned long>(g_card.capacity));
  }
}

uint32_t used_capacity(uint32_t capacity) {
  const uint32_t cardsize = tool_options().cardsize;
  return cardsize > 2 && cardsize < capacity ? cardsize : capacity;
}

uint32_t capacity_of_bytes(uint64_t bytes) {
  const uint64_t sectors = bytes / 512;
  return sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
}

void card_identity_line(const uint8_t identify[512]) {
  char model[41];
  char firmware[9];
  char serial[21];
  ata_string(identify, 27, 20, model);
  ata_string(identify, 23, 4, firmware);
  ata_string(identify, 10, 10, serial);
  log_line("%s %s (#%s)", model, firmware, serial);
}

void error_code_text(uint32_t code, char* text, int size) {
  if (text == nullptr || size <= 0) return;
  if (code == 0) {  // success has no name
    text[0] = '\0';
    return;
  }
  for (const CodeName& entry : kCodeNames) {
    if (entry.code == code) {
      snprintf(text, static_cast<size_t>(size), "%s", entry.name);
      return;
    }
  }
  snprintf(text, static_cast<size_t>(size), "API result %08lX", static_cast<unsigned long>(code));
}

void error_code_report(uint32_t code) {
  // A request that the user cut short says so instead.
  if (code == 0 || stopped_by_user()) return;
  char text[32];
  error_code_text(code, text, sizeof text);
  error_message("%s", text);
}
