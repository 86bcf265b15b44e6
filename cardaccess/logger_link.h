// The logger link: the PC side of the framed command protocol that the
// Quorvex logger speaks over a serial line when it serves as a card reader
// (the wire format is in logger_frame.h).
//
// A command is tried up to 10 times; every failed attempt (no STX, no ACK, a
// broken or late reply, a failing status) counts. ESC during a wait, or a
// port whose writes fail, ends the command at once. Before each attempt the
// port is purged and what is still waiting on it read away. Reply status 0
// and 10 mean success. The time-outs and the line come from the link
// settings (logger_settings.h), read once per process from QX_ variables.
// Failures are reported through error_message().
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardaccess/logger_frame.h"
#include "cardaccess/logger_settings.h"

constexpr int kCommandAttempts = 10;

// The link settings; 0 means not set yet. They are filled by
// logger_link_port_settings() and by the first link_open() of the process,
// and kept for the rest of the process.
const LinkSettings& link_settings();

// The desktop front end's entry: port number and baud rate for the next
// operations. A value of 0 leaves that setting to the environment.
void logger_link_port_settings(uint32_t port_number, uint32_t baud);

// Reads the unset settings from the environment (logging "%s = %lu %s" for
// each value taken from it), opens the port with "8N1" and purges it: the
// device `device` when one is given (not empty), else the COM port's.
// Reports "error opening COM%lu: %s" on failure, with the device and the
// reason (port_error()).
bool link_open(const char* device = nullptr);

// The process-wide request frame (kRequestFrameMax bytes). Sector commands
// fill it themselves and then call link_command(0, nullptr).
uint8_t* link_request();

// Runs one command. With length > 3 the request gets that length and bytes
// 3..length-1 from `bytes` (command code, then parameters); with 3 or less
// the request frame is sent as filled in. True after a successful reply,
// whose data then lie in the reply buffer.
bool link_command(size_t length, const uint8_t* bytes);

// As link_command, and a reply with fewer than `min_data` data bytes counts
// as a failed attempt (the caller reads that many bytes of the reply).
bool link_command_expect(size_t length, const uint8_t* bytes, size_t min_data);

// The data of the last reply (from offset 4 of the reply frame) and their
// number (0 when the last reception failed).
const uint8_t* link_reply_data();
size_t link_reply_data_length();

// Forgets the settings and the reply buffer, as at program start (tests).
void reset_logger_link();
