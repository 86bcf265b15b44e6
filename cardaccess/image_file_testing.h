// Test hook of the image-file back end.
#pragma once

// With false, sequential reads use the pread read-ahead buffer instead of
// mapping the file (the path taken where a file cannot be mapped). Takes
// effect at the next open.
void image_file_allow_mapping(bool allow);
