// How bytes are shown: escapes for control bytes, and bytes above 0x7F by
// the encoding chosen, with the place of each byte in the text for marking
// a search hit.
#include <QObject>
#include <QTest>
#include <string>
#include <vector>

#include "qxview/shown_text.h"
#include "repository/qt_test_main.h"

using recordfile::TextEncoding;

// Lets the enum travel in a QVariant, which QTest's data columns and QFETCH need for their types.
Q_DECLARE_METATYPE(TextEncoding)

namespace {

QString shown(const std::string& bytes, TextEncoding encoding) {
  return shownText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding);
}

}  // namespace

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it, at the
// end.
class ShownTextTest : public QObject {
  Q_OBJECT

 private slots:
  void bytesAboveAsciiFollowTheEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text");
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the "b" of "berwachung" would become part of \xBC.
    const QByteArray utf8 =
        "Stations\xC3\xBC"
        "berwachung";
    QTest::newRow("utf8: UTF-8 as its characters") << utf8 << TextEncoding::utf8 << u"Stationsüberwachung"_qs;
    QTest::newRow("latin1: one character a byte") << utf8 << TextEncoding::latin1 << u"StationsÃ¼berwachung"_qs;
    QTest::newRow("raw: escapes") << utf8 << TextEncoding::raw << u"Stations\\xC3\\xBCberwachung"_qs;
    QTest::newRow("utf8: a lone byte as Latin-1") << QByteArray(
                                                         "21\xB0"
                                                         "C")
                                                  << TextEncoding::utf8 << u"21°C"_qs;
    // E2 opens a three-byte sequence, but only two bytes are there. Each then counts as Latin-1:
    // E2 is a printable letter, while 82 is a C1 control and gets its escape.
    QTest::newRow("utf8: a sequence cut short") << QByteArray("\xE2\x82") << TextEncoding::utf8 << u"â\\x82"_qs;
    QTest::newRow("utf8: four bytes") << QByteArray("\xF0\x9F\x98\x80!") << TextEncoding::utf8
                                      << QString::fromUtf8("\xF0\x9F\x98\x80!");
    QTest::newRow("C1 byte escaped") << QByteArray(
                                            "a\x85"
                                            "b")
                                     << TextEncoding::latin1 << u"a\\x85b"_qs;
    // The same control as in the row above, but from two bytes, so the escape names the character
    // and not a byte.
    QTest::newRow("C1 as UTF-8") << QByteArray("a\xC2\x85") << TextEncoding::utf8 << u"a\\u0085"_qs;
    QTest::newRow("controls") << QByteArray("\t\r\n\\\x01\x7F", 6) << TextEncoding::utf8
                              << u"\\t\\r\\n\\\\\\x01\\x7F"_qs;
    // The explicit length keeps the bytes after the NUL, where a plain C string would end.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << TextEncoding::utf8 << u"a\\0b"_qs;
  }
  void bytesAboveAsciiFollowTheEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    QCOMPARE(shown(bytes.toStdString(), encoding), text);
  }

  void eachByteKnowsWhereItsTextBegins() {
    const std::string bytes = "a\xC3\xBC\tb";
    std::vector<qsizetype> starts;
    const QString text =
        shownText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), TextEncoding::utf8, &starts);
    QCOMPARE(text, u"aü\\tb"_qs);
    // Both bytes of the "ü" share start 1; the tab at 2 takes two characters, which puts "b" at 4
    // and the end at 5.
    QCOMPARE(starts, (std::vector<qsizetype>{0, 1, 1, 2, 4, 5}));
  }

  void hexDumpPlacesMatchTheDump() {
    std::string bytes;
    // 40 bytes make two full lines and one of eight bytes, so the padding of a short line is
    // covered too.
    for (int i = 0; i < 40; ++i) bytes += char('A' + i % 26);
    const QString dump = hexDump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // These bytes lie on both sides of the extra blank after the eighth column and of a line
    // change; 39 is the last byte, in the short line.
    for (size_t byte : {size_t(0), size_t(7), size_t(8), size_t(15), size_t(16), size_t(39)}) {
      const HexDumpPlace place = hexDumpPlace(byte);
      QCOMPARE(dump.mid(place.hex, 2), QString::number(uchar(bytes[byte]), 16).toUpper());
      QCOMPARE(dump.at(place.text), QChar(bytes[byte]));
    }
  }
};

QX_QT_TEST_MAIN(ShownTextTest)
#include "shown_text_test.moc"
