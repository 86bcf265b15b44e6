// How recorded bytes become text in every output of qx-records and in the
// viewer. Instruments send ASCII, Latin-1 or UTF-8, and a record file does
// not say which, so the default takes each valid UTF-8 sequence as it is
// and every other byte above 0x7F as its Latin-1 character. The result is
// always valid UTF-8, whatever the bytes were; ASCII passes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recordfile {

enum class TextEncoding {
  utf8,    // valid UTF-8 sequences as they are, every other byte as Latin-1
  latin1,  // every byte as its Latin-1 character
  raw,     // the bytes as recorded (not always valid UTF-8)
};

// "utf8", "latin1", "raw"; nullopt for anything else.
std::optional<TextEncoding> parse_text_encoding(std::string_view name);
std::string_view text_encoding_name(TextEncoding encoding);

// The length (1 to 4) of the valid UTF-8 sequence that begins at p[0],
// looking at no more than `n` bytes; 0 when none begins there (a stray
// continuation byte, an overlong form, a surrogate, a sequence cut short).
size_t utf8_sequence_length(const uint8_t* p, size_t n);

// The character at p[0] (n >= 1) by `encoding` (raw reads as utf8): its
// code point in *character; returns the bytes it takes (1 to 4).
size_t next_character(const uint8_t* p, size_t n, TextEncoding encoding, char32_t* character);

// True when no byte of `bytes` is above 0x7F: every rule leaves it as it is.
bool is_ascii(std::string_view bytes);

// Appends `bytes` to `out` by `encoding`.
void append_text(std::string* out, std::string_view bytes, TextEncoding encoding);
// The same as a new string.
std::string as_text(std::string_view bytes, TextEncoding encoding = TextEncoding::utf8);

// The rule over text that comes in pieces (a sequence may be cut between
// two of them): holds back at most three bytes of a sequence that the next
// piece may complete.
class TextEncoder {
 public:
  explicit TextEncoder(TextEncoding encoding) : encoding_(encoding) {}
  // Appends the text of `bytes` to `out`, but for a held-back tail.
  void add(std::string_view bytes, std::string* out);
  // Appends what is held back (as Latin-1 characters: no more bytes come).
  void finish(std::string* out);
  TextEncoding encoding() const { return encoding_; }
  // Whether the start of a sequence is held back.
  bool holding() const { return !held_.empty(); }

 private:
  TextEncoding encoding_;
  std::string held_;
};

}  // namespace recordfile
