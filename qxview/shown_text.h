// How the viewer shows bytes as text. In the tables control bytes are
// escapes that any font can show: \r, \n, \t, \0, and \xNN for the others
// (0x01 to 0x1F and DEL); a backslash is \\, so every escape is
// unambiguous. Bytes 0x80 to 0xFF follow the text encoding chosen: utf8
// (the rule of every text output: a valid UTF-8 sequence as its character,
// any other byte as Latin-1), latin1 (one character a byte), or raw (each
// as \xNN, the bytes as recorded). A C1 control character (U+0080 to
// U+009F), which no font draws, is shown as the escape of its byte, or
// \uNNNN when it came as UTF-8.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recordfile/text_encoding.h"

QString shownText(const uint8_t* bytes, size_t count,
                  recordfile::TextEncoding encoding = recordfile::TextEncoding::utf8);
// The same, with where each byte's text begins: (*starts)[i] for byte i
// (the bytes of one character share its start), and the text's length at
// (*starts)[count].
QString shownText(const uint8_t* bytes, size_t count, recordfile::TextEncoding encoding,
                  std::vector<qsizetype>* starts);

// Text with its line ends (LF, CR LF or CR) kept as line breaks and the
// other control bytes as in shownText(): for the card's comment.
QString shownLines(const std::string& bytes, recordfile::TextEncoding encoding = recordfile::TextEncoding::utf8);

// The hex dump of the detail pane: 16 bytes a line, "offset  hex  text",
// the text with a "." for each control byte, so that it lines up.
QString hexDump(const uint8_t* bytes, size_t count);
// Where byte `byte` stands in the dump: its two hex digits, and its
// character in the text column.
struct HexDumpPlace {
  qsizetype hex = 0;
  qsizetype text = 0;
};
HexDumpPlace hexDumpPlace(size_t byte);
