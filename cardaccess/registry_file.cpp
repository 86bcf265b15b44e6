#include "cardaccess/registry_file.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kDefaultRegistryFile[] = "/etc/kor/registry.reg";
constexpr char kRootPrefix[] = "HKEY_LOCAL_MACHINE\\";
// A registry export larger than this is not ours to read.
constexpr long kMaxFileSize = 16L * 1024 * 1024;
constexpr size_t kValueNameMax = 256;

// The file's text, one byte per character, lines ending in '\n'.
char* g_text = nullptr;
size_t g_text_size = 0;
int g_open_keys = 0;

// Key and value names compare without regard to case. Neither side holds a
// zero byte within its length (loading drops them), so strncasecmp, which
// would stop at one, sees every character.
bool same_text(const char* a, size_t a_length, const char* b, size_t b_length) {
  return a_length == b_length && strncasecmp(a, b, a_length) == 0;
}

void load_registry() {
  std::free(g_text);
  g_text = nullptr;
  g_text_size = 0;
  const char* path = std::getenv("QX_REGISTRY");
  if (path == nullptr || *path == 0) path = kDefaultRegistryFile;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return;
  unsigned char* raw = nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && size <= kMaxFileSize && std::fseek(file, 0, SEEK_SET) == 0) {
    raw = static_cast<unsigned char*>(std::malloc(size_t(size) + 1));
    if (raw != nullptr && std::fread(raw, 1, size_t(size), file) != size_t(size)) {
      std::free(raw);
      raw = nullptr;
    }
  }
  std::fclose(file);
  if (raw == nullptr) return;

  // Narrow the text: UTF-16LE (with its mark) to one byte per character,
  // characters beyond one byte as '?'; carriage returns dropped.
  char* text = static_cast<char*>(std::malloc(size_t(size) + 2));
  if (text == nullptr) {
    std::free(raw);
    return;
  }
  size_t n = 0;
  size_t length = size_t(size);
  if (length >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) {
    for (size_t i = 2; i + 1 < length; i += 2) {
      unsigned unit = raw[i] | (raw[i + 1] << 8);
      char c = unit < 0x100 ? char(unit) : '?';
      if (c != '\r' && c != 0) text[n++] = c;
    }
  } else {
    size_t i = (length >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) ? 3 : 0;
    for (; i < length; ++i) {
      if (raw[i] != '\r' && raw[i] != 0) text[n++] = char(raw[i]);
    }
  }
  text[n++] = '\n';
  text[n] = 0;
  std::free(raw);
  g_text = text;
  g_text_size = n;
}

struct Line {
  const char* text;
  size_t length;
};

// The next line without its surrounding blanks; false at the end.
bool next_line(size_t* cursor, Line* line) {
  if (g_text == nullptr || *cursor >= g_text_size) return false;
  const char* begin = g_text + *cursor;
  const char* end = static_cast<const char*>(std::memchr(begin, '\n', g_text_size - *cursor));
  if (end == nullptr) end = g_text + g_text_size;
  *cursor = size_t(end - g_text) + 1;
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  line->text = begin;
  line->length = size_t(end - begin);
  return true;
}

// A section line "[path]" gives its path; "[-path]" (a deletion) gives none.
bool section_path(const Line& line, Line* path) {
  if (line.length < 2 || line.text[0] != '[' || line.text[line.length - 1] != ']') return false;
  if (line.text[1] == '-') {
    path->text = line.text;
    path->length = 0;
    return true;
  }
  path->text = line.text + 1;
  path->length = line.length - 2;
  return true;
}

// For a section below `key`, the direct subkey name it lies under.
bool subkey_component(const Line& section, const char* key, Line* component) {
  size_t key_length = std::strlen(key);
  if (section.length <= key_length + 1 || section.text[key_length] != '\\') return false;
  if (!same_text(section.text, key_length, key, key_length)) return false;
  component->text = section.text + key_length + 1;
  const char* end = static_cast<const char*>(std::memchr(component->text, '\\', section.length - key_length - 1));
  component->length = end ? size_t(end - component->text) : section.length - key_length - 1;
  return component->length > 0;
}

// Reads a quoted text starting after its opening quote; \\ and \" are
// escapes. Writes at most `size` bytes (no terminator) when `out` is given;
// returns the unescaped length and sets *after past the closing quote, or
// returns -1 when the quote is not closed.
long unquote(const char* text, size_t length, char* out, size_t size, size_t* after) {
  long n = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '"') {
      *after = i + 1;
      return n;
    }
    if (c == '\\' && i + 1 < length) c = text[++i];
    if (out != nullptr && size_t(n) < size) out[n] = c;
    ++n;
  }
  return -1;
}

enum class ValueKind { none, string, deleted, other };

struct Value {
  ValueKind kind = ValueKind::none;
  const char* text = nullptr;  // after the opening quote of a string
  size_t length = 0;           // to the end of the line
};

// Parses a value line; false when the line is no value assignment.
bool parse_value_line(const Line& line, char* name, size_t name_size, size_t* name_length, Value* value) {
  size_t i = 0;
  if (line.length == 0) return false;
  if (line.text[0] == '@') {
    *name_length = 0;
    i = 1;
  } else if (line.text[0] == '"') {
    size_t after = 0;
    long n = unquote(line.text + 1, line.length - 1, name, name_size, &after);
    if (n < 0 || size_t(n) > name_size) return false;
    *name_length = size_t(n);
    i = 1 + after;
  } else {
    return false;
  }
  while (i < line.length && (line.text[i] == ' ' || line.text[i] == '\t')) ++i;
  if (i >= line.length || line.text[i] != '=') return false;
  ++i;
  while (i < line.length && (line.text[i] == ' ' || line.text[i] == '\t')) ++i;
  if (i < line.length && line.text[i] == '"') {
    value->kind = ValueKind::string;
    value->text = line.text + i + 1;
    value->length = line.length - i - 1;
  } else if (i + 1 == line.length && line.text[i] == '-') {
    value->kind = ValueKind::deleted;
  } else {
    value->kind = ValueKind::other;
  }
  return true;
}

bool key_exists(const char* key) {
  size_t key_length = std::strlen(key);
  size_t cursor = 0;
  Line line, path, component;
  while (next_line(&cursor, &line)) {
    if (!section_path(line, &path)) continue;
    if (same_text(path.text, path.length, key, key_length) || subkey_component(path, key, &component)) return true;
  }
  return false;
}

}  // namespace

bool registry_open_key(const char* path, RegistryKey* key) {
  key->open = false;
  if (path == nullptr) return false;
  int length = std::snprintf(key->path, sizeof key->path, "%s%s", kRootPrefix, path);
  if (length < 0 || size_t(length) >= sizeof key->path) return false;
  if (g_open_keys == 0) load_registry();
  if (!key_exists(key->path)) return false;
  key->open = true;
  ++g_open_keys;
  return true;
}

bool registry_enum_subkey(const RegistryKey& key, uint32_t index, char* name, int size) {
  if (!key.open) return false;
  uint32_t found = 0;
  size_t cursor = 0;
  Line line, path, component;
  while (next_line(&cursor, &line)) {
    if (!section_path(line, &path) || !subkey_component(path, key.path, &component)) continue;
    // Count each subkey once, at its first section.
    bool seen = false;
    size_t earlier_cursor = 0;
    Line earlier_line, earlier_path, earlier_component;
    while (!seen && next_line(&earlier_cursor, &earlier_line) && earlier_line.text < line.text) {
      seen = section_path(earlier_line, &earlier_path) &&
             subkey_component(earlier_path, key.path, &earlier_component) &&
             same_text(earlier_component.text, earlier_component.length, component.text, component.length);
    }
    if (seen) continue;
    if (found++ == index) {
      if (size <= 0 || component.length + 1 > size_t(size)) return false;
      std::memcpy(name, component.text, component.length);
      name[component.length] = 0;
      return true;
    }
  }
  return false;
}

bool registry_query_string(const RegistryKey& key, const char* value_name, char* buffer, int size) {
  if (!key.open || value_name == nullptr) return false;
  size_t key_length = std::strlen(key.path);
  size_t wanted_length = std::strlen(value_name);
  bool in_key = false;
  Value result;
  size_t cursor = 0;
  Line line, path;
  while (next_line(&cursor, &line)) {
    if (section_path(line, &path)) {
      in_key = same_text(path.text, path.length, key.path, key_length);
      continue;
    }
    if (!in_key) continue;
    char name[kValueNameMax];
    size_t name_length = 0;
    Value value;
    if (!parse_value_line(line, name, sizeof name, &name_length, &value)) continue;
    if (same_text(name, name_length, value_name, wanted_length)) result = value;
  }
  if (result.kind != ValueKind::string) return false;
  size_t after = 0;
  long length = unquote(result.text, result.length, nullptr, 0, &after);
  if (length < 0 || size <= 0 || size_t(length) + 1 > size_t(size)) return false;
  unquote(result.text, result.length, buffer, size_t(length), &after);
  buffer[length] = 0;
  return true;
}

void registry_close_key(RegistryKey* key) {
  if (key == nullptr || !key->open) return;
  key->open = false;
  if (g_open_keys > 0) --g_open_keys;
}
