// The three record file formats. Each writer handles the record in the
// record buffer and then increases its counter.
#pragma once

#include <cstddef>

#include "harvest/output_stream.h"

// Binary: the record's 10 header bytes (counter, crc, length, type, all
// little-endian) and its data; fills in the crc first. Returns 10 + length,
// or 0 once the stream has failed.
size_t write_binary_record(OutputStream* file);

// Ascii: one line "#%08lu " + "DATA <bytes>" (control characters as "."),
// "CTRL (init)" / "(start V%d.%d)" / "(error %d)" / "(?)", or "????" for
// other types, ended by LF. Returns the characters written, or 0 once the
// stream has failed.
size_t write_ascii_record(OutputStream* file);

// Raw: the data bytes of a DATA record alone. Returns the bytes written for
// a DATA record (0 once the stream has failed) and the length of any other
// record without writing it.
size_t write_raw_record(OutputStream* file);
