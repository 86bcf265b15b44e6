// Copies and clears of byte blocks through the C library's own routines.
//
// GCC expands a memcpy or memset of a few hundred bytes whose length it can
// see into a string instruction (rep movs / rep stos) whose start-up costs
// more than the vector code of the C library for the sector-sized blocks of
// a card scan. These functions are kept out of line and opaque to the
// optimiser, so the library's routines run.
#pragma once

#include <cstddef>
#include <cstdint>

void copy_bytes(uint8_t* to, const uint8_t* from, size_t count);
void clear_bytes(uint8_t* bytes, size_t count);
