/*
 * Turns bytes into display text in three forms: escaped text, the same split at line ends, and a
 * hex dump. shownText() does the escaping and can record where each byte's text begins;
 * shownLines() calls it once for each line. hexDump() and hexDumpPlace() share one fixed line
 * layout, so a change to the columns of one has to be made in the other and in the constants.
 */
#include "qxview/shown_text.h"

#include <algorithm>

namespace {

const char kDigits[] = "0123456789ABCDEF";

bool isControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

QString shownText(const uint8_t* bytes, size_t count, recordfile::TextEncoding encoding) {
  return shownText(bytes, count, encoding, nullptr);
}

QString shownText(const uint8_t* bytes, size_t count, recordfile::TextEncoding encoding,
                  std::vector<qsizetype>* starts) {
  QString text;
  text.reserve(qsizetype(count));
  // One entry more than there are bytes, so that the end of the last byte's text can be looked up
  // too.
  if (starts) starts->assign(count + 1, 0);
  const auto escape = [&text](uint8_t b) {
    text += QLatin1String("\\x");
    text += QLatin1Char(kDigits[b >> 4]);
    text += QLatin1Char(kDigits[b & 15]);
  };
  for (size_t i = 0; i < count;) {
    const qsizetype start = text.size();
    const uint8_t b = bytes[i];
    size_t taken = 1;
    switch (b) {
      case '\r': text += QLatin1String("\\r"); break;
      case '\n': text += QLatin1String("\\n"); break;
      case '\t': text += QLatin1String("\\t"); break;
      case 0: text += QLatin1String("\\0"); break;
      case '\\': text += QLatin1String("\\\\"); break;
      default:
        if (isControl(b)) {
          escape(b);
        } else if (b < 0x80) {
          text += QLatin1Char(char(b));
        } else if (encoding == recordfile::TextEncoding::raw) {
          escape(b);
        } else {
          char32_t character = 0;
          taken = recordfile::next_character(bytes + i, count - i, encoding, &character);
          if (character < 0xA0 && taken == 1) {
            escape(b);
          } else if (character < 0xA0) {
            text += QLatin1String("\\u");
            text += QStringLiteral("%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
          } else {
            text += QString::fromUcs4(&character, 1);
          }
        }
    }
    if (starts)
      for (size_t k = i; k < i + taken; ++k) (*starts)[k] = start;
    i += taken;
  }
  if (starts) (*starts)[count] = text.size();
  return text;
}

// A line of the dump: "OOOOO  " (7), 16 times "XX " with one more blank
// after the eighth (49), a blank, the 16 characters and the line end.
constexpr qsizetype kHexStart = 7;
constexpr qsizetype kTextStart = kHexStart + 16 * 3 + 1 + 1;
constexpr qsizetype kLineLength = kTextStart + 16 + 1;

QString hexDump(const uint8_t* bytes, size_t count) {
  QString dump;
  for (size_t line = 0; line < count; line += 16) {
    dump += QStringLiteral("%1  ").arg(line, 5, 16, QLatin1Char('0')).toUpper();
    for (size_t i = line; i < line + 16; ++i) {
      if (i < count) {
        dump += QLatin1Char(kDigits[bytes[i] >> 4]);
        dump += QLatin1Char(kDigits[bytes[i] & 15]);
        dump += QLatin1Char(' ');
      } else {
        // A short last line is padded, so its text column starts where it does on full lines.
        dump += QStringLiteral("   ");
      }
      if (i == line + 7) dump += QLatin1Char(' ');
    }
    dump += QLatin1Char(' ');
    for (size_t i = line; i < std::min(count, line + 16); ++i)
      dump += isControl(bytes[i]) ? QChar(u'.') : QChar(char16_t(bytes[i]));
    dump += QLatin1Char('\n');
  }
  return dump;
}

HexDumpPlace hexDumpPlace(size_t byte) {
  const qsizetype line = qsizetype(byte / 16) * kLineLength;
  const qsizetype column = qsizetype(byte % 16);
  return HexDumpPlace{line + kHexStart + column * 3 + (column >= 8 ? 1 : 0), line + kTextStart + column};
}

QString shownLines(const std::string& bytes, recordfile::TextEncoding encoding) {
  QString text;
  size_t start = 0;
  // Runs one step past the last byte, so that the text after the last line end is added as well.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
    text += shownText(reinterpret_cast<const uint8_t*>(bytes.data()) + start, i - start, encoding);
    if (i == bytes.size()) break;
    text += QLatin1Char('\n');
    // CR LF is one line end: skipping the LF here keeps it from adding an empty line.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return text;
}
