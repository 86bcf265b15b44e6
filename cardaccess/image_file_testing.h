// Test hook of the image-file back end.
#pragma once

// With false, read-ahead slots are read in turn by the caller instead of a
// background thread (the path taken where no thread can be had). Takes
// effect at the next open.
void image_file_allow_worker(bool allow);
