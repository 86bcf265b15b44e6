// The protocol codes: 32-bit texts of the `protocol` option that stand for a
// one-byte protocol number.
//
// A code is valid when the exclusive-or of its four bytes equals
// kProtocolCheckByte (not 0, so the code 0 is never valid). Byte i of the
// code (byte 0 is the lowest) carries bits 2i and 2i+1 of the protocol number
// in its bits kProtocolFieldShift[i] and kProtocolFieldShift[i]+1; the other
// 24 bits are free. The fields sit at different places in the four bytes:
// were they all at the same place, the exclusive-or there would be the
// exclusive-or of the fields alone, and no single check byte could admit
// numbers whose fields exclusive-or differently (0 and 1, for example).
//
// These constants are shared with the logger firmware and with every stored
// option file; they never change. The functions are declared in
// card_layout.h (protocol_number, protocol_code).
#pragma once

#include <cstdint>

constexpr uint8_t kProtocolCheckByte = 0x5C;
constexpr unsigned kProtocolFieldShift[4] = {0, 2, 4, 6};

// The canonical code of each protocol number that has one.
constexpr uint32_t kProtocolCode0 = 0x3D4BA288u;
constexpr uint32_t kProtocolCode1 = 0x3D4BA389u;
constexpr uint32_t kProtocolCode2 = 0x3D4BA08Au;
constexpr uint32_t kProtocolCode128 = 0xBD4BA208u;
