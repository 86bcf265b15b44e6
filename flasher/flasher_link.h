// The firmware tool's own link to the logger: the older form of the logger
// link (wire format in cardaccess/logger_frame.h), one attempt per command.
//
// One command: SOH out, STX back (within tsohstx), the request frame out,
// ACK back (within tcmdack), then the reply frame (first byte within
// tcmdrsp, each further byte within tbytbyt). It succeeds only with status
// 0; any other status, 10 included, prints "command error %u". Nothing is
// purged or read away before a command. Every failure prints one message
// to standard output, without a prefix: the waits' messages of
// cardaccess/logger_wire.h, "timeout error (waiting for 0x%02X)" only while
// timeout messages are on, and "command error %u". A port write that fails
// is reported by the serial port layer (cardaccess/serial_port.h).
//
// The sequence number of a request is the last reply's sequence byte plus
// one (the reply buffer is zero at start, so the first request has 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardaccess/logger_frame.h"
#include "cardaccess/logger_settings.h"

// All seven link settings from the environment, read afresh: a value in
// range is taken and printed as "%s = %lu %s\n" (name, value, unit); an
// unset variable or a value out of range gives the default silently.
LinkSettings flasher_settings_from_environment();

// Takes the settings, clears the reply buffer and switches the timeout
// messages on. Opens COM<port> with 8N1 at the scaled port rate, leaving
// DTR and RTS/CTS flow control as the port has them; on failure prints
// "error opening COM%lu: %s\n" with the device and the reason, and returns
// false.
bool flasher_link_open(const LinkSettings& settings);
void flasher_link_close();

void set_timeout_messages(bool on);

// Sends one command with its parameters and receives the reply. False when
// the parameters do not fit one request frame (without a message), or on
// any of the failures above.
bool flasher_command(uint8_t code, const uint8_t* params, size_t count);

// The reply data of the last reply (the bytes between status and check byte).
const uint8_t* reply_data();
size_t reply_data_size();
// The reply data as a text: up to its zero byte, at most the data's size.
void reply_text(char* text, size_t size);
