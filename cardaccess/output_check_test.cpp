#include "cardaccess/output_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardaccess/block_device_fake.h"
#include "runtime/program_entry.h"
#include "tests/support/temp_dir.h"

namespace {

// The refusal's text, or "" when the outputs may be written.
std::string refusal(const char* driver, const std::vector<OutputName>& outputs) {
  std::vector<char> text(kOutputRefusalMax);
  if (!outputs_refused(driver, outputs.data(), outputs.size(), text.data(), text.size())) return "";
  return text.data();
}

// A card reader's disk is the card whichever way driver and output name it:
// the drive letter, the disk's node or a partition's.
TEST(OutputCheck, TheCardReadersDiskAndItsPartitionsAreTheCard) {
  FakeBlockDeviceScope reader('q');
  struct Case {
    const char* driver;
    const char* output;
    std::string refusal;
  };
  const Case cases[] = {
      {"q:", kFakeDiskPath, std::string("recordoutput ") + kFakeDiskPath + " is the card (driver q:)"},
      {"q:", kFakeVolumePath, std::string("recordoutput ") + kFakeVolumePath + " is the card (driver q:)"},
      {kFakeVolumePath, kFakeDiskPath,
       std::string("recordoutput ") + kFakeDiskPath + " is the card (driver " + kFakeVolumePath + ")"},
      {"****CARDHOST", kFakeVolumePath,
       std::string("recordoutput ") + kFakeVolumePath + " is a block device, not a file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.driver, {{"optionoutput", ""}, {"recordoutput", c.output}}), c.refusal) << c.driver;
  }
}

// Names are compared as the files they make, and shown escaped.
TEST(OutputCheck, OneFileToBeMadeUnderTwoSpellingsIsRefused) {
  TempDir dir;
  const std::string name = dir.file("r\rx.dat");
  const std::string other = dir.path() + "/./r\rx.dat";
  const std::string shown = dir.file("r\\rx.dat");
  EXPECT_EQ(refusal("****CARDHOST",
                    {{"logfile", "/dev/null"}, {"optionoutput", name.c_str()}, {"recordoutput", other.c_str()}}),
            "optionoutput " + shown + " and recordoutput " + dir.path() + "/./r\\rx.dat name the same file");
  EXPECT_EQ(refusal("****CARDHOST",
                    {{"optionoutput", "/dev/null"}, {"recordoutput", "/dev/null"}, {"logfile", name.c_str()}}),
            "");
}

}  // namespace
