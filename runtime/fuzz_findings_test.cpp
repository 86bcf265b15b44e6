// Inputs found by fuzzing the option reader, kept as tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/capture_port_testing.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "tests/support/temp_dir.h"

namespace {

// Option files that each name the next one many times, without any file
// naming itself, used to read the last file exponentially often: a few
// kilobytes of option files kept a program busy for hours. The reading now
// ends with an error once one outermost file has led to too many reads.
TEST(OptionFileFanOut, EndsWithAnErrorInsteadOfReadingWithoutEnd) {
  OperationScope operation;
  CapturePort port;
  TempDir dir;
  const char* names[] = {"a.ini", "b.ini", "c.ini", "d.ini"};
  write_file(dir.file("d.ini"), "slot=7\n");
  for (int i = 2; i >= 0; --i) {
    std::string text;
    for (int line = 0; line < 10; ++line) text += "optionfile=" + dir.file(names[i + 1]) + "\n";
    write_file(dir.file(names[i]), text);
  }
  // 1 + 10 + 100 + 1000 reads are needed.
  EXPECT_FALSE(option_file_read(OptionSet::all, dir.file("a.ini").c_str()));
  ASSERT_EQ(port.errors.size(), 4u);
  EXPECT_EQ(port.errors[0], "too many option files read at " + dir.file("d.ini"));
  // The bound is met in the third line of a.ini (1 + 3 x 111 reads > 256).
  EXPECT_EQ(port.errors[3], "in " + dir.file("a.ini") + ", line 3: optionfile=" + dir.file("b.ini"));
}

TEST(OptionFileFanOut, RepeatedReadsBelowTheBoundStillWork) {
  OperationScope operation;
  CapturePort port;
  TempDir dir;
  write_file(dir.file("inner.ini"), "slot=7\n");
  std::string text;
  for (int line = 0; line < 200; ++line) text += "optionfile=" + dir.file("inner.ini") + "\n";
  write_file(dir.file("outer.ini"), text);
  // Each outermost read has the whole bound: the second read works too.
  EXPECT_TRUE(option_file_read(OptionSet::all, dir.file("outer.ini").c_str()));
  EXPECT_TRUE(option_file_read(OptionSet::all, dir.file("outer.ini").c_str()));
  EXPECT_TRUE(port.errors.empty());
  EXPECT_EQ(tool_options().slot, 7);
}

}  // namespace
