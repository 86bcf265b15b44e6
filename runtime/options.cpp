// The option reader: the option table, option files and the argument vector.
#include "runtime/options.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/operation.h"
#include "runtime/shown_name.h"
#include "runtime/system_reason.h"
#include "runtime/user_port.h"

namespace {

ToolOptions g_options;
// The host declared OptionSet::all: the entries accept every name.
bool g_host_accepts_all = false;

// Which programs accept an option.
enum Accept : unsigned { kPrimer = 1, kHarvest = 2, kAll = kPrimer | kHarvest };

// path: a file name, refused when longer than its field; text: cut to its
// field on purpose (parameter).
enum class Kind { path, text, u16, u32, keyword, optionfile };

struct Keyword {
  const char* word;
  uint16_t code;
};

const Keyword kMemoryFullWords[] = {{"stop_logger", kStopLogger}, {"overwrite_old", kOverwriteOld}, {nullptr, 0}};
const Keyword kRtsControlWords[] = {{"recording", kRtsRecording}, {"outofmemory", kRtsOutOfMemory}, {nullptr, 0}};
const Keyword kFormatWords[] = {{"raw", kFormatRaw}, {"binary", kFormatBinary}, {"ascii", kFormatAscii}, {nullptr, 0}};
const Keyword kFilterWords[] = {
    {"all", kFilterAll}, {"init_and_data", kFilterInitAndData}, {"init_only", kFilterInitOnly}, {nullptr, 0}};

struct OptionDef {
  const char* name;
  Kind kind;
  unsigned accept;
  size_t offset;  // of the field in ToolOptions
  size_t size;    // text fields: buffer size including the terminator
  const Keyword* words;
};

#define QX_FIELD(f) offsetof(ToolOptions, f)

const OptionDef kOptions[] = {
    {"driver", Kind::path, kAll, QX_FIELD(driver), sizeof(ToolOptions::driver), nullptr},
    {"slot", Kind::u16, kAll, QX_FIELD(slot), 0, nullptr},
    {"cardsize", Kind::u32, kAll, QX_FIELD(cardsize), 0, nullptr},
    {"prompt", Kind::u16, kAll, QX_FIELD(prompt), 0, nullptr},
    {"logfile", Kind::path, kAll, QX_FIELD(logfile), sizeof(ToolOptions::logfile), nullptr},
    {"optionfile", Kind::optionfile, kAll, 0, 0, nullptr},
    {"comment", Kind::path, kPrimer, QX_FIELD(comment), sizeof(ToolOptions::comment), nullptr},
    {"baudrate", Kind::u32, kPrimer, QX_FIELD(baudrate), 0, nullptr},
    {"parameter", Kind::text, kPrimer, QX_FIELD(parameter), sizeof(ToolOptions::parameter), nullptr},
    {"protocol", Kind::u32, kPrimer, QX_FIELD(protocol), 0, nullptr},
    {"timeout", Kind::u16, kPrimer, QX_FIELD(timeout), 0, nullptr},
    {"memoryfull", Kind::keyword, kPrimer, QX_FIELD(memoryfull), 0, kMemoryFullWords},
    {"rtscontrol", Kind::keyword, kPrimer, QX_FIELD(rtscontrol), 0, kRtsControlWords},
    {"optionoutput", Kind::path, kHarvest, QX_FIELD(optionoutput), sizeof(ToolOptions::optionoutput), nullptr},
    {"commentoutput", Kind::path, kHarvest, QX_FIELD(commentoutput), sizeof(ToolOptions::commentoutput), nullptr},
    {"recordoutput", Kind::path, kHarvest, QX_FIELD(recordoutput), sizeof(ToolOptions::recordoutput), nullptr},
    {"format", Kind::keyword, kHarvest, QX_FIELD(format), 0, kFormatWords},
    {"filter", Kind::keyword, kHarvest, QX_FIELD(filter), 0, kFilterWords},
    {"errorignore", Kind::u16, kAll, QX_FIELD(errorignore), 0, nullptr},
};

#undef QX_FIELD

const OptionDef* find_any(const char* name) {
  for (const OptionDef& def : kOptions) {
    if (strcasecmp(def.name, name) == 0) return &def;
  }
  return nullptr;
}

unsigned accept_mask(OptionSet set) {
  switch (set) {
    case OptionSet::primer: return kPrimer;
    case OptionSet::harvest: return kHarvest;
    case OptionSet::all: break;
  }
  return kAll;
}

const OptionDef* find_option(OptionSet set, const char* name) {
  const OptionDef* def = find_any(name);
  return def != nullptr && (def->accept & accept_mask(set)) ? def : nullptr;
}

void copy_cut(char* dest, size_t size, const char* src) {
  size_t n = strlen(src);
  if (n >= size) n = size - 1;
  memcpy(dest, src, n);
  dest[n] = '\0';
}

// Option files being read, innermost last, so that a file that names itself
// (directly or through others) is refused instead of read without end.
struct OpenFile {
  dev_t dev;
  ino_t ino;
};
constexpr int kMaxNesting = 16;
OpenFile g_open_files[kMaxNesting];
int g_open_count = 0;

// Files read for one outermost option file, itself included. Without
// recursion, files that each name the next one several times still read
// the last one exponentially often (seven files that each name the next
// one ten times: a million reads of the last); past this bound the reading
// ends with an error instead.
constexpr int kMaxFilesPerRead = 256;
int g_files_read = 0;

// What reading one line of an option file gave.
enum class LineRead { end, line, too_long, nul };

// Reads one line of at most kOptionLineMax characters, without its line
// end, into `line` (kOptionLineMax + 1 bytes). A CR directly before a LF is
// dropped, so CR LF reads like LF. A longer line, or one that holds a NUL
// byte, is refused whole: its tail is never read as a line of its own, and
// a NUL would end the text before the rest.
LineRead read_line(FILE* file, char* line) {
  int n = 0;
  bool ended = false;
  for (;;) {
    int c = getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        ungetc(next, file);
      }
    }
    if (c == '\n') {
      ended = true;
      break;
    }
    if (c == '\0') return LineRead::nul;
    if (n == kOptionLineMax) return LineRead::too_long;
    line[n++] = char(c);
  }
  line[n] = '\0';
  return n > 0 || ended ? LineRead::line : LineRead::end;
}

void reset_options_state() {
  reset_tool_options();
  g_open_count = 0;
}

StateReset g_reset(reset_options_state);

}  // namespace

ToolOptions& tool_options() { return g_options; }

void reset_tool_options() {
  ToolOptions& o = g_options;
  memset(&o, 0, sizeof o);
  copy_cut(o.driver, sizeof o.driver, "\\\\.\\pellixusb");
  o.slot = 0;
  o.cardsize = 0;
  o.prompt = 1;
  o.baudrate = 9600;
  copy_cut(o.parameter, sizeof o.parameter, "8N1");
  o.protocol = 0;
  o.timeout = 1000;
  o.memoryfull = kStopLogger;
  o.rtscontrol = kRtsRecording;
  copy_cut(o.recordoutput, sizeof o.recordoutput, "harvest.dat");
  o.format = kFormatBinary;
  o.filter = kFilterAll;
  o.errorignore = 0;
}

void set_host_option_set(OptionSet set) { g_host_accepts_all = set == OptionSet::all; }

namespace {

// What strtoul and strtol with base 0 read: optional white space, an
// optional sign, then decimal digits, "0x" and hexadecimal digits, or "0" and
// octal digits, up to the first character that does not fit. The magnitude
// stops growing at `limit`, and `overflow` says that it would have passed it.
// `end` is the first character not read, `digits` how many digits were.
struct ParsedNumber {
  uint64_t magnitude;
  bool negative;
  bool overflow;
  const unsigned char* end;
  unsigned digits;
};

ParsedNumber parse_number(const char* text, uint64_t positive_limit, uint64_t negative_limit) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (isspace(*p)) ++p;
  ParsedNumber n{0, false, false, p, 0};
  if (*p == '+' || *p == '-') n.negative = *p++ == '-';
  unsigned base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(p[2])) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  const uint64_t limit = n.negative ? negative_limit : positive_limit;
  for (;; ++p) {
    unsigned digit;
    if (isdigit(*p)) {
      digit = unsigned(*p - '0');
    } else if (isalpha(*p)) {
      digit = unsigned(tolower(*p) - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    ++n.digits;
    n.magnitude = n.magnitude * base + digit;
    if (n.magnitude > limit) {
      n.overflow = true;
      n.magnitude = limit;  // keep consuming digits without growing
    }
  }
  n.end = p;
  return n;
}

}  // namespace

namespace {

// strtoul negates in unsigned arithmetic after reading the magnitude, and
// a magnitude beyond 32 bits gives the largest value whatever the sign.
uint32_t u32_of(const ParsedNumber& n) {
  if (n.overflow) return 0xFFFFFFFFu;
  uint32_t value = uint32_t(n.magnitude);
  return n.negative ? uint32_t(0u - value) : value;
}

}  // namespace

uint32_t parse_u32(const char* text) { return u32_of(parse_number(text, 0xFFFFFFFFull, 0xFFFFFFFFull)); }

bool parse_option_number(const char* text, uint32_t* value) {
  ParsedNumber n = parse_number(text, 0xFFFFFFFFull, 0xFFFFFFFFull);
  if (n.digits == 0) return false;
  const unsigned char* rest = n.end;
  while (isspace(*rest)) ++rest;
  if (*rest != '\0') return false;
  *value = u32_of(n);
  return true;
}

int32_t parse_i32(const char* text) {
  ParsedNumber n = parse_number(text, 0x7FFFFFFFull, 0x80000000ull);
  if (n.overflow) return n.negative ? INT32_MIN : INT32_MAX;
  return n.negative ? int32_t(-int64_t(n.magnitude)) : int32_t(n.magnitude);
}

bool split_option_text(const char* text, char* name, int name_size, char* value, int value_size) {
  if (!strpbrk(text, "=~")) return false;
  const char* start = text + strspn(text, "=~");
  size_t name_len = strcspn(start, "=~");
  // Only separators: there is no name, so the text is no option either.
  if (name_len == 0) return false;
  size_t n = name_len < size_t(name_size - 1) ? name_len : size_t(name_size - 1);
  memcpy(name, start, n);
  name[n] = '\0';
  const char* rest = start + name_len;
  if (*rest) ++rest;  // the separator
  size_t value_len = strlen(rest);
  n = value_len < size_t(value_size - 1) ? value_len : size_t(value_size - 1);
  memcpy(value, rest, n);
  value[n] = '\0';
  return true;
}

size_t option_value_limit(const char* name) {
  const OptionDef* def = find_any(name);
  return def != nullptr && def->kind == Kind::path ? def->size - 1 : SIZE_MAX;
}

bool option_takes_file_name(const char* name) {
  const OptionDef* def = find_any(name);
  return def != nullptr && (def->kind == Kind::path || def->kind == Kind::optionfile);
}

namespace {

// A line feed in a file name would end it early in every list of names
// (an option file, the log), a carriage return or an escape byte would
// rewrite the messages that show it; no user means such a name.
bool file_name_allowed(const char* option, const char* value) {
  if (!has_control_character(value)) return true;
  error_message("\"%s\" must not hold a control character", option);
  return false;
}

}  // namespace

void report_too_long(const char* name, size_t max) {
  error_message("\"%s\" is too long (max. %lu characters)", name, (unsigned long)max);
}

bool option_set(OptionSet set, const char* name, const char* value) {
  const OptionDef* def = find_option(set, name);
  if (!def) return false;
  char* base = reinterpret_cast<char*>(&g_options);
  switch (def->kind) {
    case Kind::path:
      if (!file_name_allowed(def->name, value)) return false;
      if (strlen(value) >= def->size) {
        report_too_long(def->name, def->size - 1);
        return false;
      }
      copy_cut(base + def->offset, def->size, value);
      return true;
    case Kind::text: copy_cut(base + def->offset, def->size, value); return true;
    case Kind::u16: {
      uint32_t number = 0;
      if (!parse_option_number(value, &number)) return false;
      uint16_t v = uint16_t(number);
      memcpy(base + def->offset, &v, sizeof v);
      return true;
    }
    case Kind::u32: {
      uint32_t v = 0;
      if (!parse_option_number(value, &v)) return false;
      memcpy(base + def->offset, &v, sizeof v);
      return true;
    }
    case Kind::keyword:
      for (const Keyword* k = def->words; k->word; ++k) {
        if (strcasecmp(k->word, value) == 0) {
          memcpy(base + def->offset, &k->code, sizeof k->code);
          return true;
        }
      }
      return false;
    case Kind::optionfile: return file_name_allowed(def->name, value) && option_file_read(set, value);
  }
  return false;
}

namespace {

// Opens an option file for reading. O_NONBLOCK keeps a FIFO or a device
// from holding the program in open() for good; only a regular file is
// read. A file that cannot be opened (missing, unreadable, a folder) is
// followed by the system's reason.
int open_option_file(const char* path, struct stat* st) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && fstat(fd, st) != 0) error = errno;
  if (fd >= 0 && error == 0 && S_ISDIR(st->st_mode)) error = EISDIR;
  if (error != 0) {
    if (fd >= 0) close(fd);
    error_message("opening file %s", shown_name(path).text);
    report_system_reason(path, error);
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    close(fd);
    error_message("opening file %s", shown_name(path).text);
    error_message("%s: not a regular file", shown_name(path).text);
    return -1;
  }
  return fd;
}

}  // namespace

bool option_file_read(OptionSet set, const char* path) {
  if (!path[0]) return true;
  struct stat st;
  int fd = open_option_file(path, &st);
  if (fd < 0) return false;
  for (int i = 0; i < g_open_count; ++i) {
    if (g_open_files[i].dev == st.st_dev && g_open_files[i].ino == st.st_ino) {
      close(fd);
      error_message("option file %s includes itself", shown_name(path).text);
      return false;
    }
  }
  if (g_open_count >= kMaxNesting) {
    close(fd);
    error_message("option files nested too deeply at %s", shown_name(path).text);
    return false;
  }
  if (g_open_count == 0) g_files_read = 0;
  if (++g_files_read > kMaxFilesPerRead) {
    close(fd);
    error_message("too many option files read at %s", shown_name(path).text);
    return false;
  }
  // Other readers and writers are refused while the file is read.
  FILE* file = flock(fd, LOCK_EX | LOCK_NB) == 0 ? fdopen(fd, "r") : nullptr;
  if (!file) {
    close(fd);
    error_message("opening file %s", shown_name(path).text);
    return false;
  }
  g_open_files[g_open_count++] = {st.st_dev, st.st_ino};

  bool ok = true;
  char line[kOptionLineMax + 1];
  char name[kOptionLineMax + 1];
  char value[kOptionLineMax + 1];
  int line_number = 0;
  while (ok) {
    const LineRead got = read_line(file, line);
    if (got == LineRead::end) break;
    ++line_number;
    if (got == LineRead::too_long) {
      error_message("in %s, line %d: line longer than %d characters", shown_name(path).text, line_number,
                    kOptionLineMax);
      ok = false;
    } else if (got == LineRead::nul) {
      error_message("in %s, line %d: NUL byte in the line", shown_name(path).text, line_number);
      ok = false;
    } else if (line[0] == '\0' || line[0] == '#' || line[0] == ';') {
      continue;
    } else if (!split_option_text(line, name, sizeof name, value, sizeof value)) {
      error_message("invalid option \"%s\"", shown_name(line).text);
      ok = false;
    } else if (!option_set(set, name, value)) {
      error_message("in %s, line %d: %s=%s", shown_name(path).text, line_number, shown_name(name).text,
                    shown_name(value).text);
      ok = false;
    }
  }
  --g_open_count;
  fclose(file);  // also releases the lock
  return ok;
}

bool program_options(int argc, char** argv, OptionSet own) {
  reset_tool_options();
  const OptionSet set = g_host_accepts_all ? OptionSet::all : own;

  if (argc > 0 && argv[0]) {
    // argv[0] = <folder>/<base><extension>; the folder keeps its last "/".
    const char* program = argv[0];
    const char* slash = strrchr(program, '/');
    const char* file_part = slash ? slash + 1 : program;
    const char* dot = strrchr(file_part, '.');
    size_t folder_len = size_t(file_part - program);
    size_t base_len = dot ? size_t(dot - file_part) : strlen(file_part);

    char beside[4096];
    char current[4096];
    snprintf(beside, sizeof beside, "%.*s%.*s.ini", int(folder_len), program, int(base_len), file_part);
    snprintf(current, sizeof current, "%.*s.ini", int(base_len), file_part);
    const char* const startup_files[] = {beside, current};
    for (const char* path : startup_files) {
      // A start-up file that cannot be opened is skipped silently.
      struct stat st;
      if (access(path, R_OK) != 0 || stat(path, &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (!option_file_read(set, path)) return false;
    }
  }

  for (int i = 1; i < argc && argv[i]; ++i) {
    // Name and value are split into buffers as large as the argument, so
    // that nothing of it is cut before the option set sees it.
    const size_t size = strlen(argv[i]) + 1;
    char* name = static_cast<char*>(malloc(size));
    char* value = static_cast<char*>(malloc(size));
    bool ok = name != nullptr && value != nullptr;
    if (!ok) {
      error_message("%s", "out of memory");
    } else if (!split_option_text(argv[i], name, int(size), value, int(size))) {
      error_message("invalid option \"%s\"", shown_name(argv[i]).text);
      ok = false;
    } else if (!option_set(set, name, value)) {
      error_message("%s=%s", shown_name(name).text, shown_name(value).text);
      ok = false;
    }
    free(name);
    free(value);
    if (!ok) return false;
  }
  return true;
}
