// The record file step: focus search, then the record scan into a binary,
// ascii or raw record file (write_record_file() of harvest_steps.h).
//
// A binary file holds a start-of-file record, the option record, the
// comment record, the card records that pass the filter and an end-of-file
// record, numbered from 0. The ascii and raw files hold the card records
// alone. Filter init_and_data passes over every record but DATA; init_only
// writes no card records and does not scan (the focus search still runs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "harvest/harvest_steps.h"
#include "harvest/output_stream.h"

using RecordWriter = size_t (*)(OutputStream* file);

// The writer of a `format` value (binary for any unknown value).
RecordWriter record_writer_for(uint16_t format);

// True when the last reading created its record file and ended before it
// was finished: the file holds the records up to the break, and a binary
// one lacks its end-of-file record.
bool record_file_unfinished();
