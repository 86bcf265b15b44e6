// How the viewer shows bytes as text: every byte is one character, so that
// text and hex line up. Control characters (0x00 to 0x1F) are the visible
// symbols U+2400 to U+241F and DEL is U+2421; bytes 0x80 to 0xFF are shown
// as Latin-1.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

QChar shownChar(uint8_t byte);
QString shownText(const uint8_t* bytes, size_t count);

// The hex dump of the detail pane: 16 bytes a line, "offset  hex  text".
QString hexDump(const uint8_t* bytes, size_t count);
