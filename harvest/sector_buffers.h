// The two sector buffers of the reading operation.
//
// The focus buffer holds the sector that the header check, the comment
// collection and the focus probes look at; the scan buffer holds the sector
// that the record scan takes apart. They are separate so that probing never
// disturbs a sector the scan is still reading.
#pragma once

#include <cstdint>

uint8_t* focus_buffer();  // 512 bytes
uint8_t* scan_buffer();   // 512 bytes
