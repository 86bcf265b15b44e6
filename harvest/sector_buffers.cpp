/*
 * Two static sector buffers, zero at program start; callers share their content.
 */
#include "harvest/sector_buffers.h"

#include "cardformat/card_layout.h"

namespace {
uint8_t g_focus[kSectorSize];
uint8_t g_scan[kSectorSize];
}  // namespace

uint8_t* focus_buffer() { return g_focus; }
uint8_t* scan_buffer() { return g_scan; }
