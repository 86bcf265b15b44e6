// The emulated logger's file area (see sim_files.h).
#include "sim/logger/sim_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "cardaccess/logger_frame.h"
#include "cardformat/card_layout.h"

namespace {

constexpr char kDirectoryMarker[8] = {'Q', 'X', 'S', 'I', 'M', 'D', 'I', 'R'};
constexpr size_t kSlot = 64;
constexpr size_t kDirectoryBytes = kSimDirectorySectors * 512;
constexpr size_t kNameOffset = 0;
constexpr size_t kFirstOffset = 48;
constexpr size_t kSizeOffset = 52;
constexpr size_t kDateTimeOffset = 56;
constexpr size_t kStateOffset = 60;

constexpr uint8_t kStateOpen = 1;
constexpr uint8_t kStateClosed = 2;
constexpr uint8_t kStateDropped = 3;  // left open when the next file was created

// (31 + 1) slots of 64 bytes make 2048 bytes, exactly 4 sectors. Raising the file limit alone
// would let slot() run past `bytes`.
static_assert((kSimMaxFiles + 1) * kSlot == kDirectoryBytes, "the directory fills its sectors");

// Rounds up: 1 byte takes one sector and 513 take two. An empty file takes none, so the next file
// may start at the same sector.
uint64_t sectors_for(uint64_t bytes) { return (bytes + 511) / 512; }

struct Directory {
  uint8_t bytes[kDirectoryBytes];
  // Slot 0 is the header, so a file number serves directly as its slot index.
  uint8_t* slot(size_t i) { return bytes + i * kSlot; }
  uint32_t used() const { return get_u32(bytes + 8); }
  void set_used(uint32_t n) { put_u32(bytes + 8, n); }
};

void empty_directory(Directory& dir) {
  std::memset(dir.bytes, 0, sizeof dir.bytes);
  std::memcpy(dir.bytes, kDirectoryMarker, sizeof kDirectoryMarker);
}

// A failed read of sector 0 also gives false, so load() reports it as not formatted and not as a
// sector failure.
bool has_boot_sector(const SimCard& card) {
  uint8_t sector[kSectorSize];
  return sim_card_read(card, 0, sector) && has_master_boot_sector(sector);
}

bool save(const SimCard& card, const Directory& dir) {
  for (uint32_t i = 0; i < kSimDirectorySectors; ++i) {
    if (!sim_card_write(card, kSimDirectorySector + i, dir.bytes + i * 512)) return false;
  }
  return true;
}

// Reads the directory of a formatted card; a missing directory reads as an
// empty one. Entries that leave the card, or overlap, mark it as damaged.
uint8_t load(const SimCard& card, Directory& dir) {
  if (!has_boot_sector(card) || card.sectors < kSimFirstFileSector) return kSimNotFormatted;
  for (uint32_t i = 0; i < kSimDirectorySectors; ++i) {
    if (!sim_card_read(card, kSimDirectorySector + i, dir.bytes + i * 512)) return kSimSectorFailed;
  }
  // Only `dir` is emptied here; the card stays as it is until a caller saves.
  if (std::memcmp(dir.bytes, kDirectoryMarker, sizeof kDirectoryMarker) != 0) {
    empty_directory(dir);
    return 0;
  }
  // This bound must hold before the loop below, which indexes slots by the stored count.
  if (dir.used() > kSimMaxFiles) return kSimNotFormatted;
  // `next` is the lowest sector the following entry may start at. If entry 1 starts at 5 with 1000
  // bytes, it ends at 7, and entry 2 is refused if it starts at 6. The sums are 64-bit, so a large
  // stored value cannot wrap past the check against the card's end.
  uint64_t next = kSimFirstFileSector;
  for (uint32_t i = 1; i <= dir.used(); ++i) {
    const uint8_t* e = dir.slot(i);
    uint64_t first = get_u32(e + kFirstOffset);
    uint64_t end = first + sectors_for(get_u32(e + kSizeOffset));
    if (first < next || end > card.sectors) return kSimNotFormatted;
    next = end;
  }
  return 0;
}

// The first sector after the last file.
uint32_t next_free(Directory& dir) {
  // Relies on load() having checked the entries: they are in ascending order, so the last one also
  // ends last.
  if (dir.used() == 0) return kSimFirstFileSector;
  const uint8_t* e = dir.slot(dir.used());
  return uint32_t(get_u32(e + kFirstOffset) + sectors_for(get_u32(e + kSizeOffset)));
}

SimFileInfo info_of(Directory& dir, uint32_t i) {
  const uint8_t* e = dir.slot(i);
  SimFileInfo info;
  info.number = uint8_t(i);
  info.name.assign(reinterpret_cast<const char*>(e + kNameOffset),
                   strnlen(reinterpret_cast<const char*>(e), kSimFileNameMax));
  info.first_sector = get_u32(e + kFirstOffset);
  info.size = get_u32(e + kSizeOffset);
  return info;
}

// The open entry with file number `number`, or 0.
uint32_t open_entry(Directory& dir, uint8_t number) {
  if (number == 0 || number > dir.used()) return 0;
  return dir.slot(number)[kStateOffset] == kStateOpen ? number : 0;
}

}  // namespace

// Writes sector 0 and the directory only. Old file data stays in its sectors, but no entry refers
// to it any more.
uint8_t sim_files_format(const SimCard& card, const uint8_t label[8]) {
  if (card.sectors < kSimFirstFileSector) return kSimSectorFailed;
  uint8_t boot[kSectorSize] = {};
  put_master_boot_marks(boot);
  std::memcpy(boot + 3, label, kFormatLabelSize);
  Directory dir;
  empty_directory(dir);
  if (!sim_card_write(card, 0, boot) || !save(card, dir)) return kSimSectorFailed;
  return 0;
}

uint8_t sim_files_create(const SimCard& card, const std::string& name, uint32_t date_time, uint8_t* number) {
  Directory dir;
  if (uint8_t status = load(card, dir)) return status;
  uint32_t used = dir.used();
  // Marks the file in memory; the save() below stores it together with the new entry. When the
  // directory is full, the return on the next line comes before that save, so the card keeps the
  // file as open.
  if (used > 0 && dir.slot(used)[kStateOffset] == kStateOpen) dir.slot(used)[kStateOffset] = kStateDropped;
  if (used == kSimMaxFiles) return kSimDirectoryFull;
  uint32_t first = next_free(dir);
  uint8_t* e = dir.slot(used + 1);
  // Clearing the slot also sets the size to 0 and supplies the NUL padding, which the copy of at
  // most 47 name bytes leaves in place.
  std::memset(e, 0, kSlot);
  std::memcpy(e + kNameOffset, name.data(), name.size() < kSimFileNameMax ? name.size() : kSimFileNameMax);
  put_u32(e + kFirstOffset, first);
  put_u32(e + kDateTimeOffset, date_time);
  e[kStateOffset] = kStateOpen;
  dir.set_used(used + 1);
  // `number` is set only after the directory is on the card, so a failed create hands out no file
  // number.
  if (!save(card, dir)) return kSimSectorFailed;
  *number = uint8_t(used + 1);
  return 0;
}

uint8_t sim_files_append(const SimCard& card, uint8_t number, uint32_t date_time, const uint8_t* data, size_t count) {
  Directory dir;
  if (uint8_t status = load(card, dir)) return status;
  uint32_t i = open_entry(dir, number);
  if (i == 0) return kSimNoSuchFile;
  uint8_t* e = dir.slot(i);
  uint32_t first = get_u32(e + kFirstOffset);
  uint64_t size = get_u32(e + kSizeOffset);
  // Checked before anything is written, so data that does not fit leaves the card unchanged. With
  // first = 5, size = 1000 and count = 100 the file needs 3 sectors, and the card must have at
  // least 8.
  if (size + count > UINT32_MAX || first + sectors_for(size + count) > card.sectors) return kSimCardFull;
  // Fills the partly used last sector first, then whole new sectors.
  while (count > 0) {
    // With size 1000 and count 100, the first pass puts 24 bytes at offset 488 of the file's
    // second sector, and the next puts 76 at the start of the third.
    uint32_t sector = uint32_t(first + size / 512);
    size_t offset = size_t(size % 512);
    size_t n = count < 512 - offset ? count : 512 - offset;
    uint8_t buffer[512] = {};
    // A partly used sector is read back so that its earlier bytes survive the rewrite. A new
    // sector needs no read, and its unused tail is written as zeros.
    if (offset > 0 && !sim_card_read(card, sector, buffer)) return kSimSectorFailed;
    std::memcpy(buffer + offset, data, n);
    if (!sim_card_write(card, sector, buffer)) return kSimSectorFailed;
    data += n;
    count -= n;
    size += n;
  }
  // The size changes only after all data is written. If a sector fails above, the directory on the
  // card still holds the old size, and the new bytes do not count as part of the file.
  put_u32(e + kSizeOffset, uint32_t(size));
  put_u32(e + kDateTimeOffset, date_time);
  return save(card, dir) ? 0 : kSimSectorFailed;
}

uint8_t sim_files_close(const SimCard& card, uint8_t number, SimFileInfo* closed) {
  Directory dir;
  if (uint8_t status = load(card, dir)) return status;
  uint32_t i = open_entry(dir, number);
  if (i == 0) return kSimNoSuchFile;
  dir.slot(i)[kStateOffset] = kStateClosed;
  if (!save(card, dir)) return kSimSectorFailed;
  *closed = info_of(dir, i);
  return 0;
}

// A card whose directory cannot be loaded gives false too, the same as one without a closed file.
bool sim_files_newest_closed(const SimCard& card, SimFileInfo* info) {
  Directory dir;
  if (load(card, dir) != 0) return false;
  for (uint32_t i = dir.used(); i >= 1; --i) {
    if (dir.slot(i)[kStateOffset] == kStateClosed) {
      *info = info_of(dir, i);
      return true;
    }
  }
  return false;
}

bool sim_files_read(const SimCard& card, const SimFileInfo& info,
                    const std::function<bool(const uint8_t* bytes, size_t count)>& sink) {
  uint8_t buffer[512];
  // `done` is 64-bit because a 32-bit counter would wrap to 0 for a size near 4 GiB and the loop
  // would not end.
  for (uint64_t done = 0; done < info.size; done += 512) {
    if (!sim_card_read(card, uint32_t(info.first_sector + done / 512), buffer)) return false;
    size_t n = info.size - done < 512 ? size_t(info.size - done) : 512;
    // A sink that stops early still counts as success, so callers that care must remember the stop
    // themselves, as sim_files_export() does with `written`.
    if (!sink(buffer, n)) return true;
  }
  return true;
}

// "../a" becomes "_._a", and an empty name becomes "_". Different names can map to the same
// result.
std::string sim_export_name(const std::string& name) {
  std::string out = name.substr(0, kSimFileNameMax);
  for (size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 (c == '.' && i > 0);
    if (!plain) c = '_';
  }
  return out.empty() ? "_" : out;
}

bool sim_files_export(const SimCard& card, const SimFileInfo& info, const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  int fd =
      ::openat(dir, sim_export_name(info.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  ::close(dir);
  if (fd < 0) return false;
  bool written = true;
  bool read = sim_files_read(card, info, [&](const uint8_t* bytes, size_t count) {
    while (count > 0) {
      ssize_t w = ::write(fd, bytes, count);
      if (w <= 0) return written = false;
      bytes += w;
      count -= size_t(w);
    }
    return true;
  });
  bool closed = ::close(fd) == 0;
  return read && written && closed;
}
