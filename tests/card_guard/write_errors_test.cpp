// Output files and logs that cannot be made or written: each failure keeps
// its fixed message and adds the system's reason in the message after it.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/card_guard/card_guard_fixture.h"

namespace {

using card_guard::after_banner;
using card_guard::CardFolder;
using card_guard::Mount;
using card_guard::run_in;

TEST(WriteErrors, OutputFilesThatCannotBeMadeSayWhy) {
  CardFolder folder("a recording\n");
  const std::string& dir = folder.dir.path();
  ASSERT_EQ(mkdir(folder.dir.file("folder").c_str(), 0755), 0);
  Mount read_only("tmpfs", folder.dir.file("ro"), "tmpfs", MS_RDONLY, "size=64k");
  ASSERT_TRUE(read_only.mounted());
  const std::string long_name(300, 'n');
  struct Case {
    std::string output;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"recordoutput", "ro/r.dat", "Read-only file system"},
      {"recordoutput", "missing/r.dat", "No such file or directory"},
      {"optionoutput", "folder", "Is a directory"},
      {"commentoutput", long_name, "File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const ProgramResult r = run_in(dir, {"harvest", "driver=card.img", "prompt=0", c.output + "=" + c.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out),
              "ERROR: creating output file " + c.path + "\nERROR: " + c.path + ": " + c.reason + "\n");
    EXPECT_TRUE(folder.card_unchanged());
  }
}

// A full disk: the step that failed, then the file and ENOSPC.
TEST(WriteErrors, AFullDiskNamesTheFileAndTheReason) {
  std::string data;
  for (int i = 0; data.size() < 3u << 20; ++i) data += "line " + std::to_string(i) + " of the recording\n";
  CardFolder folder(data, 4);
  Mount small("tmpfs", folder.dir.file("full"), "tmpfs", 0, "size=256k");
  ASSERT_TRUE(small.mounted());
  const ProgramResult r =
      run_in(folder.dir.path(), {"harvest", "driver=card.img", "prompt=0", "format=ascii", "recordoutput=full/r.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: writing data record\nERROR: full/r.txt: No space left on device\n"), std::string::npos)
      << r.out;

  write_file(folder.dir.file("full/filler"), std::string(256 * 1024 - 4096, 'f'));
  const ProgramResult options =
      run_in(folder.dir.path(), {"harvest", "driver=card.img", "prompt=0", "optionoutput=full/o.ini", "recordoutput="});
  EXPECT_EQ(options.exit_code, 1);
  EXPECT_NE(options.out.find("ERROR: writing option file full/o.ini\nERROR: full/o.ini: No space left on device\n"),
            std::string::npos)
      << options.out;
  EXPECT_TRUE(folder.card_unchanged());
}

// A log that cannot be opened ends the run before the card, one that
// cannot be written lets it go on: either says so once on standard error.
TEST(WriteErrors, ALogThatFailsSaysSoOnce) {
  CardFolder folder("a recording\n");
  const ProgramResult missing =
      run_in(folder.dir.path(), {"harvest", "driver=card.img", "prompt=0", "logfile=/nonexistent/p.log"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(after_banner(missing.out), "");
  EXPECT_EQ(missing.err, "ERROR: logfile /nonexistent/p.log: No such file or directory\n");
  EXPECT_FALSE(file_exists(folder.dir.file("harvest.dat")));

  const ProgramResult full =
      run_in(folder.dir.path(), {"primer", "driver=card.img", "protocol=0xBD4BA208", "prompt=0", "logfile=/dev/full"});
  EXPECT_EQ(full.exit_code, 0) << full.out;
  EXPECT_EQ(full.err, "ERROR: logfile /dev/full: No space left on device\n");
}

}  // namespace
