#include "qxview/shown_text.h"

#include <algorithm>

namespace {

const char kDigits[] = "0123456789ABCDEF";

bool isControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

QString shownText(const uint8_t* bytes, size_t count) { return shownText(bytes, count, nullptr); }

QString shownText(const uint8_t* bytes, size_t count, std::vector<qsizetype>* starts) {
  QString text;
  text.reserve(qsizetype(count));
  if (starts) starts->assign(count + 1, 0);
  for (size_t i = 0; i < count; ++i) {
    if (starts) (*starts)[i] = text.size();
    const uint8_t b = bytes[i];
    switch (b) {
      case '\r': text += QLatin1String("\\r"); break;
      case '\n': text += QLatin1String("\\n"); break;
      case '\t': text += QLatin1String("\\t"); break;
      case 0: text += QLatin1String("\\0"); break;
      case '\\': text += QLatin1String("\\\\"); break;
      default:
        if (isControl(b)) {
          text += QLatin1String("\\x");
          text += QLatin1Char(kDigits[b >> 4]);
          text += QLatin1Char(kDigits[b & 15]);
        } else {
          text += QChar(char16_t(b));
        }
    }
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

QString shownLines(const std::string& bytes) {
  QString text;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
    text += shownText(reinterpret_cast<const uint8_t*>(bytes.data()) + start, i - start);
    if (i == bytes.size()) break;
    text += QLatin1Char('\n');
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return text;
}
