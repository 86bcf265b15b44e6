// The PC Card driver back end (index 0 of the card access front end) and the
// device layer beneath it, which the driver list shares.
//
// The back end opens the KOR driver's device named by `driver` ("\\.\<name>"),
// checks the driver and the card in `slot`, and reads and writes sectors
// with the driver's read and write requests. The back-end operations
// themselves are kPcCardBackend (card_access.h).
#pragma once

#include <cstdint>

// Opens "\\.\" + name when `add_prefix`, else name unchanged; the result is
// cut to 59 characters. A handle >= 0, or -1 (no message). Resets the
// large-offset capability to "not yet determined" for the new handle.
int kor_device_open(const char* name, bool add_prefix);

// One device request: 0, or the error code of the failed request. On 0,
// *returned is the length the driver reported; no more than output_length
// bytes are ever stored in `output`.
uint32_t kor_device_request(int handle, uint32_t code, const void* input, uint32_t input_length, void* output,
                            uint32_t output_length, uint32_t* returned);

// Closes the handle when it is open; resets the large-offset capability.
void kor_device_close(int handle);

// Writes `length` bytes at byte `offset` of the card in `slot`, in requests of
// at most 32768 data bytes each; *accepted sums what the driver accepted.
// Stops at the first failing piece with its code; KOR_ERR_NO_MEMORY when no
// request buffer can be had; KOR_ERR_PARAMETER for a piece that begins at 4 GB or more on
// a driver without the large-offset capability.
uint32_t kor_write_bytes(int handle, uint16_t slot, uint64_t offset, const uint8_t* data, uint32_t length,
                         uint32_t* accepted);

// Reads `length` bytes at byte `offset` into `data` (one request).
uint32_t kor_read_bytes(int handle, uint16_t slot, uint64_t offset, uint8_t* data, uint32_t length,
                        uint32_t* delivered);
