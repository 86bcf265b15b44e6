#include "qxview/shown_text.h"

QChar shownChar(uint8_t byte) {
  if (byte < 0x20) return QChar(char16_t(0x2400 + byte));
  if (byte == 0x7F) return QChar(char16_t(0x2421));
  return QChar(char16_t(byte));
}

QString shownText(const uint8_t* bytes, size_t count) {
  QString text;
  text.reserve(qsizetype(count));
  for (size_t i = 0; i < count; ++i) text += shownChar(bytes[i]);
  return text;
}

QString hexDump(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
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
    dump += shownText(bytes + line, std::min<size_t>(16, count - line));
    dump += QLatin1Char('\n');
  }
  return dump;
}
