// The text forms of records, shared by the ascii listing and the readers
// of record files: how DATA bytes are shown and how a CTRL record reads.
#pragma once

#include <cstddef>
#include <cstdint>

// A DATA byte as shown: a control character (0x00 to 0x1F and 0x7F) as ".",
// every other byte, also 0x80 to 0xFF, as itself.
constexpr char shown_byte(uint8_t b) { return (b < 0x20 || b == 0x7F) ? '.' : char(b); }

// Writes the shown form of `count` bytes to `out` (room for `count`).
void show_bytes(char* out, const uint8_t* from, size_t count);

// Room that ctrl_text() needs at most: "(start V15.15)".
constexpr size_t kCtrlTextMax = 14;

// The text of a CTRL record with `length` data bytes: "(init)" for code 1,
// "(start V%d.%d)" with the high and low four bits of byte 1 for code 2,
// "(error %d)" with byte 1 for code 3, "(?)" for any other code. Bytes
// beyond `length` read as 0, so a short record is read from its own bytes
// only. Writes no NUL; returns the characters written.
size_t ctrl_text(char* out, const uint8_t* data, size_t length);
