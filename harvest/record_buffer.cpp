/*
 * Keeps one zero-initialised static record, which callers share by reference.
 */
#include "harvest/record_buffer.h"

namespace {
RecordBuffer g_record;
}  // namespace

RecordBuffer& record_buffer() { return g_record; }
