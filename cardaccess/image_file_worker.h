// Whether the image-file back end reads ahead on the program's background
// I/O thread (runtime/io_worker.h). It does by default where a thread can
// be had; with false, its read-ahead slots are read in turn by the caller,
// the path a process without a second processor takes. Tests run both
// paths. Takes effect at the next open.
#pragma once

void image_file_allow_worker(bool allow);
