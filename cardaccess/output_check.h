// Which files an operation may write.
//
// A reading writes an option, a comment and a record file, and every
// operation may write a log. A typo can make one of them the card itself:
// the image file under another spelling (./card.img, a symbolic or a hard
// link), or the card reader's disk or one of its partitions; or it can name
// one file twice, so that the later output replaces the earlier one. The
// entries check their outputs here before they open anything for writing,
// and the desktop front end does before it shows the progress window; a
// refusal names both names. An output is refused when it
//   - is the card named by `driver` (same device and inode, or a block
//     device on the card's disk);
//   - is a block device at all (an output is a file, never a disk);
//   - is a file that backs a loop device (loop_backing.h);
//   - is the same file as an earlier output, existing or still to be made
//     (the same name in the same folder, links followed).
// Character devices (/dev/null, a terminal) and pipes are not compared:
// writing them twice replaces nothing.
#pragma once

#include <cstddef>

struct OutputName {
  const char* option;  // its option's name, for the message: "recordoutput"
  const char* path;    // empty: not written
};

// True when an output may not be written, with the refusal in `text` (cut
// to `size`, kOutputRefusalMax of runtime/program_entry.h holds any):
//   "%s %s is the card (driver %s)"
//   "%s %s is a block device, not a file"
//   "%s %s is in use as the loop device %s"
//   "%s %s and %s %s name the same file"
// (option and name of the output, of the earlier output or the driver).
// Reports nothing.
bool outputs_refused(const char* driver, const OutputName* outputs, size_t count, char* text, size_t size);
