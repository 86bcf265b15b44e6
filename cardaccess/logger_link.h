// The logger link: the PC side of the framed command protocol that the
// Quorvex logger speaks over a serial line when it serves as a card reader.
//
// One command is one exchange, the PC always being the master:
//
//   PC:     SOH                        (0x01)
//   logger: STX                        (0x02)
//   PC:     request frame
//   logger: ACK                        (0x06)
//   logger: reply frame
//
// Frames, little-endian, packed:
//
//   request: len(2) seq(1) command(1) parameters(len-4)  check(1)
//   reply:   len(2) seq(1) status(1)  data(len-4)        check(1)
//
// `len` counts the bytes before the check byte, itself included. The check
// byte is the exclusive-or of the bytes before it, so the exclusive-or of a
// whole frame is 0. Reply status 0 and 10 mean success. The sequence number
// of a request is the reply buffer's sequence byte plus one (the first
// request of the process carries 1); the reply's number is not compared.
//
// A command is tried up to 10 times; every failed attempt (no STX, no ACK, a
// broken or late reply, a failing status) counts. The time-outs and the line
// come from the link settings, read once per process from QX_ variables.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kAck = 0x06;

constexpr size_t kRequestFrameMax = 523;  // the sector write: len 522 + check
constexpr size_t kReplyFrameMax = 528;
constexpr int kCommandAttempts = 10;

// Command codes.
constexpr uint8_t kCmdVersion = 0x02;
constexpr uint8_t kCmdTakeFirmware = 0x09;
constexpr uint8_t kCmdCardFlags = 0x0A;
constexpr uint8_t kCmdCapacity = 0x0B;
constexpr uint8_t kCmdReadSector = 0x0C;
constexpr uint8_t kCmdWriteSector = 0x0D;
constexpr uint8_t kCmdIdentify = 0x0E;
constexpr uint8_t kCmdFormat = 0x0F;
constexpr uint8_t kCmdSelectSlot = 0x11;
constexpr uint8_t kCmdCreateFile = 0x14;
constexpr uint8_t kCmdFileData = 0x18;
constexpr uint8_t kCmdCloseFile = 0x1A;

// Card flags (reply byte 0 of kCmdCardFlags).
constexpr uint8_t kCardNotSupported = 0x02;
constexpr uint8_t kCardWriteProtected = 0x40;

// Reply status values that count as success.
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusOkToo = 10;

// The link settings; 0 means not set yet. They are filled by
// logger_link_port_settings() and by the first link_open() of the process,
// and kept for the rest of the process.
struct LinkSettings {
  uint32_t port;       // QX_COM       1..9,            default 1
  uint32_t maxrate;    // QX_MAXRATE   115200..500000,  default 115200
  uint32_t baudrate;   // QX_BAUDRATE  600..500000,     default 9600
  uint32_t tsohstx;    // QX_TSOHSTX   100..30000 ms,   default 250
  uint32_t tcmdack;    // QX_TCMDACK   100..30000 ms,   default 250
  uint32_t tcmdrsp;    // QX_TCMDRSP   500..30000 ms,   default 10000
  uint32_t tbytbyt;    // QX_TBYTBYT   100..30000 ms,   default 250
};
const LinkSettings& link_settings();

// The desktop front end's entry: port number and baud rate for the next
// operations. A value of 0 leaves that setting to the environment.
void logger_link_port_settings(uint32_t port_number, uint32_t baud);

// The port's baud rate for a link baud rate: the port produces `maxrate`
// when set to 115200, so it is set to baud * 1152 / (maxrate / 100).
uint32_t link_port_baud(uint32_t baud, uint32_t maxrate);

// Reads the unset settings from the environment (logging "%s = %lu %s" for
// each value taken from it), opens the port with "8N1" and purges it.
// Reports "error opening COM%lu:" on failure.
bool link_open();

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

// The last reply frame (kReplyFrameMax bytes) and its data (from offset 4).
const uint8_t* link_reply();
const uint8_t* link_reply_data();
// Number of data bytes in the last complete reply (0 when none).
size_t link_reply_data_length();

// Sends one request frame: check byte, discard waiting input, SOH, STX,
// frame, ACK. Exposed for the tests of the handshake.
bool link_send_request();
// Receives one reply frame with the reply and byte times.
bool link_receive_reply();

// Forgets the settings and the reply buffer, as at program start (tests).
void reset_logger_link();
