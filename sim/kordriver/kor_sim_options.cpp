// The driver emulator's command line (see kor_sim_options.h).
#include "sim/kordriver/kor_sim_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

// The defaults named here are text only: an option that is not given leaves its configuration
// member as it was. The text ends with a newline, so it can be printed as it stands.
const char kKorSimUsage[] =
    "usage: qx-kor-sim [options]\n"
    "  --device NAME          device name; the socket is $QX_KOR_DIR/<name in lower case> (default pellixusb)\n"
    "  --dir DIR              socket folder instead of $QX_KOR_DIR (default /run/kor)\n"
    "  --card SLOT=IMAGE      a card image in the slot (slots without one hold no card)\n"
    "  --slots N              number of slots the driver reports\n"
    "  --chs SLOT=C,H,S       identify gives this geometry (word 53 = 0) instead of the LBA capacity\n"
    "  --protect SLOT         the card in the slot is write-protected\n"
    "  --no-ata SLOT          the card in the slot is no ATA card\n"
    "  --signature TEXT       driver signature (default KOR)\n"
    "  --driver-name TEXT     driver name (default Pellix97)\n"
    "  --version MAJOR.MINOR  driver version (default 2.5)\n"
    "  --api MAJOR.MINOR      interface version (default 1.10)\n"
    "  --no-large-offset      the driver refuses byte offsets of 4 GB and more\n"
    "  --short-read           reads deliver 256 bytes\n"
    "  --short-write          writes accept half the data\n"
    "  --fail REQUEST=CODE[@N]  REQUEST (info, status, identify, read, write) fails with CODE from its N-th on\n"
    "  --model TEXT, --firmware TEXT, --serial TEXT   identify texts\n"
    "  --log FILE             one line per request\n";

namespace {

// A whole number from 0 to `max`, in C notation (0x... hexadecimal).
bool parse_number(const std::string& text, unsigned long max, unsigned long* value) {
  // strtoul would take a minus sign and wrap the value around, and for empty text it would give 0
  // with nothing left over to notice, so both are turned away first.
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  // An overflow shows only in errno, which strtoul does not clear on success. Where unsigned long
  // has 32 bits, the overflow result would otherwise pass a `max` of 0xFFFFFFFF.
  errno = 0;
  // Base 0 reads the prefix: "12" is 12, "0x12" is 18 and "012" is 10.
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // Text left over after the digits, as in "4x", makes the whole number bad. *value is written
  // only after all checks.
  if (errno != 0 || *end != 0 || v > max) return false;
  *value = v;
  return true;
}

// "MAJOR.MINOR", each from 0 to 65535.
bool parse_version(const std::string& text, uint16_t* major, uint16_t* minor) {
  // The parts are whole numbers, not a decimal fraction: "1.10" has the minor number 10. A second
  // dot ends up in the minor part, so "2.5.1" fails on "5.1".
  const size_t dot = text.find('.');
  unsigned long a, b;
  if (dot == std::string::npos || !parse_number(text.substr(0, dot), 0xFFFF, &a) ||
      !parse_number(text.substr(dot + 1), 0xFFFF, &b)) {
    return false;
  }
  *major = uint16_t(a);
  *minor = uint16_t(b);
  return true;
}

// "LEFT=RIGHT" at the first '='.
bool split(const std::string& text, std::string* left, std::string* right) {
  // Later '=' signs stay in the right part, so "0=a=b.img" still names the image "a=b.img".
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  *left = text.substr(0, eq);
  *right = text.substr(eq + 1);
  return true;
}

// The slot numbered by `text` (0 to 255), made when the configuration has
// none so far; nullptr for a bad number.
KorSimSlot* slot_of(KorSimConfig* config, const std::string& text) {
  unsigned long slot;
  if (!parse_number(text, 255, &slot)) return nullptr;
  // Growing fills the gap with default slots: slot 2 in an empty configuration makes slots 0, 1
  // and 2. It can also move the slots, so a pointer returned earlier must not be used after
  // another call.
  if (config->slots.size() <= slot) config->slots.resize(slot + 1);
  return &config->slots[slot];
}

// --card SLOT=IMAGE
bool set_card(KorSimConfig* config, const std::string& value) {
  std::string slot_text, image;
  // split must run first, because it fills the slot_text that slot_of reads. Text without '='
  // makes no slot.
  KorSimSlot* slot = split(value, &slot_text, &image) ? slot_of(config, slot_text) : nullptr;
  if (slot == nullptr || image.empty()) return false;
  slot->image = image;
  return true;
}

// --slots N
bool set_slot_count(KorSimConfig* config, const std::string& value) {
  unsigned long count;
  if (!parse_number(value, 0xFFFF, &count)) return false;
  // Only the reported number changes; the `slots` vector keeps its size, which follows from the
  // slot numbers used in other options.
  config->slot_count = int(count);
  return true;
}

// --protect SLOT, --no-ata SLOT: sets the slot's `mark`.
template <bool KorSimSlot::*mark>
bool mark_slot(KorSimConfig* config, const std::string& value) {
  KorSimSlot* slot = slot_of(config, value);
  if (slot == nullptr) return false;
  // The member is a template argument, so each flag gets a plain function that fits
  // OptionRule::apply.
  slot->*mark = true;
  return true;
}

// --chs SLOT=C,H,S
bool set_geometry(KorSimConfig* config, const std::string& value) {
  std::string slot_text, geometry;
  KorSimSlot* slot = split(value, &slot_text, &geometry) ? slot_of(config, slot_text) : nullptr;
  // With one comma both searches find the same place, and with none both give npos; either is
  // refused. For "980,8,32" they are 3 and 5, leaving "8" between them. A fourth number would land
  // in the middle part, as "2,3" does for "1,2,3,4", and fail there.
  const size_t comma1 = geometry.find(','), comma2 = geometry.rfind(',');
  unsigned long c, h, s;
  if (slot == nullptr || comma1 == std::string::npos || comma2 == comma1 ||
      !parse_number(geometry.substr(0, comma1), 0xFFFF, &c) ||
      !parse_number(geometry.substr(comma1 + 1, comma2 - comma1 - 1), 0xFFFF, &h) ||
      !parse_number(geometry.substr(comma2 + 1), 0xFFFF, &s)) {
    return false;
  }
  // The geometry is stored only once all three numbers are good, so a slot never gets part of one.
  slot->chs = true;
  slot->cylinders = uint16_t(c);
  slot->heads = uint16_t(h);
  slot->sectors_per_track = uint16_t(s);
  return true;
}

// --fail REQUEST=CODE[@N]: a code other than 0, from the N-th request (N >= 1).
bool add_failure(KorSimConfig* config, const std::string& value) {
  std::string name, rest;
  if (!split(value, &name, &rest)) return false;
  // Relies on the request kinds being numbered from 0 without gaps. An unknown name such as
  // "erase" runs the loop to its end.
  int kind = 0;
  while (kind < kKorSimRequestKinds && name != kor_sim_request_name(KorSimRequest(kind))) ++kind;
  if (kind == kKorSimRequestKinds) return false;
  KorSimFailure failure;
  failure.request = KorSimRequest(kind);
  // Without "@N" the failure starts at the first request. "0xE0000101@4" splits into that code and
  // 4.
  std::string code = rest, from = "1";
  const size_t at = rest.find('@');
  if (at != std::string::npos) {
    code = rest.substr(0, at);
    from = rest.substr(at + 1);
  }
  unsigned long c, f;
  // 0 is the result of a successful request, so it cannot serve as a failure code.
  if (!parse_number(code, 0xFFFFFFFF, &c) || c == 0 || !parse_number(from, 0xFFFFFFFF, &f) || f == 0) return false;
  failure.code = uint32_t(c);
  failure.from = uint32_t(f);
  // Entries keep the order of the command line, and a second --fail for the same request is added,
  // not merged.
  config->failures.push_back(failure);
  return true;
}

// The name becomes the last part of the socket path, where a '/' would lead to another folder and
// the refused names would mean a folder itself.
bool valid_device_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Options that store their text, set a flag, or give a version.
template <std::string KorSimConfig::*field>
bool set_text(KorSimConfig* config, const std::string& value) {
  // Any text is taken, even an empty one. A bad --device therefore passes here and is caught at
  // the end of kor_sim_parse, with its own message.
  config->*field = value;
  return true;
}

// `state` is a parameter because --no-large-offset clears its member while the other flags set
// theirs. The value text is ignored.
template <bool KorSimConfig::*field, bool state>
bool set_flag(KorSimConfig* config, const std::string&) {
  config->*field = state;
  return true;
}

template <uint16_t KorSimConfig::*major, uint16_t KorSimConfig::*minor>
bool set_version(KorSimConfig* config, const std::string& value) {
  return parse_version(value, &(config->*major), &(config->*minor));
}

// One option: its name, whether a value follows it, and what it does to the
// configuration (false: the value is bad).
struct OptionRule {
  const char* name;
  bool takes_value;
  bool (*apply)(KorSimConfig* config, const std::string& value);
};

// A new option needs a row here and a line in kKorSimUsage; nothing ties the two together.
const OptionRule kOptions[] = {
    {"--device", true, set_text<&KorSimConfig::device>},
    {"--dir", true, set_text<&KorSimConfig::dir>},
    {"--card", true, set_card},
    {"--slots", true, set_slot_count},
    {"--chs", true, set_geometry},
    {"--protect", true, mark_slot<&KorSimSlot::write_protected>},
    {"--no-ata", true, mark_slot<&KorSimSlot::not_ata>},
    {"--signature", true, set_text<&KorSimConfig::signature>},
    {"--driver-name", true, set_text<&KorSimConfig::driver_name>},
    {"--version", true, set_version<&KorSimConfig::version_major, &KorSimConfig::version_minor>},
    {"--api", true, set_version<&KorSimConfig::interface_major, &KorSimConfig::interface_minor>},
    {"--no-large-offset", false, set_flag<&KorSimConfig::large_offsets, false>},
    {"--short-read", false, set_flag<&KorSimConfig::short_reads, true>},
    {"--short-write", false, set_flag<&KorSimConfig::short_writes, true>},
    {"--fail", true, add_failure},
    {"--model", true, set_text<&KorSimConfig::model>},
    {"--firmware", true, set_text<&KorSimConfig::firmware>},
    {"--serial", true, set_text<&KorSimConfig::serial>},
    {"--log", true, set_text<&KorSimConfig::log>},
};

// Names must match in full: "--slots=3" or a shortened name is unknown.
const OptionRule* find_option(const std::string& name) {
  for (const OptionRule& rule : kOptions) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

}  // namespace

// Options apply from left to right, so a repeated text or number replaces the earlier one. After
// an error, *config keeps what the options before it have set.
bool kor_sim_parse(int argc, char** argv, KorSimConfig* config, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const OptionRule* rule = find_option(option);
    if (rule == nullptr) {
      *error = "unknown option " + option;
      return false;
    }
    const bool has_value = !rule->takes_value || i + 1 < argc;
    // The next argument is taken as the value whatever it looks like: "--slots --card" tries
    // "--card" as the count and fails.
    const std::string value = rule->takes_value && has_value ? argv[++i] : "";
    if (!has_value || !rule->apply(config, value)) {
      *error = "bad or missing value for " + option;
      return false;
    }
  }
  // Checked after the loop, so a name already in *config is covered too.
  if (!valid_device_name(config->device)) {
    *error = "bad device name";
    return false;
  }
  return true;
}
