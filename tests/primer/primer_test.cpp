// The `primer` program run as a process against image files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs primer as a process on small card images in temporary folders and judges it by exit status,
// standard output, log and the bytes left on the card. Most tests build an image, start the
// program through run_primer and read the image back, either to compare it with its old content or
// to look for the layout that prepared checks. Together they pin the order of a run: the card is
// opened, the warning is shown, the recording options are checked, and only then is the card
// written. The tests share constants and helpers but no files.
constexpr size_t kSector = 512;
const char kCode128[] = "protocol=0xBD4BA208";

// Compared as a whole with what follows the banner line, so a changed blank or line break in the
// program's help fails the test.
const char kHelp[] =
    "\nThis program prepares a PC Card for data recording.\n"
    "It uses several options to customize the recording process.\n"
    "Options may be given in an option file and/or as command line arguments.\n"
    "The program reads the options as follows:\n"
    "  (1) option file <exename>.ini in the directory where the EXE resides\n"
    "  (2) option file <exename>.ini in the current directory\n"
    "  (3) command line arguments (from left to right)\n"
    "\n"
    "OPTIONS:\n"
    "  driver=<driver name>     name of PC Card driver\n"
    "  slot=<slot number>       number of PC Card slot (normally 0)\n"
    "  cardsize=<cardsize>      number of sectors used (if zero, use all sectors)\n"
    "  prompt=<0|1>             show warning prompts\n"
    "  logfile=<filename>       name of logfile (NUL to suppress logfile)\n"
    "  optionfile=<filename>    name of file with additional options\n"
    "  comment=<filename>       name of the comment file\n"
    "  baudrate=<baudrate>      serial baudrate in bits/s (0=use device default)\n"
    "  parameter=<xxx>          serial parameter (e.g. 8N1 or 7E1)\n"
    "  protocol=<code>          code of serial protocol\n"
    "  timeout=<time in ms>     timeout (max. time between two bytes)\n"
    "  memoryfull=<stop_logger|overwrite_old>\n"
    "                           memory organization for recording\n"
    "  rtscontrol=<recording|outofmemory>\n"
    "                           condition for RTS active\n"
    "\n";

// Tests search for all three lines as one piece; finding it means the prompt was shown, missing it
// means the run never asked.
const char kWarning[] =
    "WARNING: All data on the PC Card will be overwritten!\n"
    "Press ESC to cancel (PRIMER will be aborted)\n"
    "Press RETURN to continue (data on card will be lost)\n";

// `keys` is the whole of standard input. Left empty, the input is at its end at once, so a prompt
// ends in an abort instead of a wait.
ProgramResult run_primer(const TempDir& dir, const std::vector<std::string>& args, const std::string& keys = "") {
  ProgramRun run;
  run.args.push_back(program_path("primer"));
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.cwd = dir.path();
  run.stdin_data = keys;
  run.timeout_ms = 20000;
  return run_program(run);
}

// Puts the number together byte by byte, lowest first, so the host's byte order does not matter:
// 78 56 34 12 gives 0x12345678. The caller must make sure that four bytes follow `offset`.
uint32_t u32_at(const std::string& data, size_t offset) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data() + offset);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Adds the sector's 256 little-endian words modulo 65536; the bytes 01 02 count as 0x0201. The
// casts to uint8_t keep bytes from 0x80 up from being sign-extended.
uint16_t word_sum(const std::string& data, size_t sector) {
  uint16_t sum = 0;
  for (size_t i = 0; i < kSector; i += 2)
    sum = uint16_t(sum + (uint8_t(data[sector * kSector + i]) | uint8_t(data[sector * kSector + i + 1]) << 8));
  return sum;
}

// An image of `sectors` sectors holding a recognisable old content.
std::string old_image(size_t sectors) {
  std::string data(sectors * kSector, '\0');
  // 13 * 512 is a multiple of 256, so i * 13 starts each sector at 0 again and i / 512 adds the
  // sector number: sector 3 begins 3, 16, 29. Neighbouring sectors therefore differ, and a write
  // to the wrong place shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13 + i / 512);
  return data;
}

// Looks at sector 1 only: the layout name at offset 13 and a word sum of zero. The sum covers the
// entire sector, so a single changed byte anywhere in it is noticed. The image must reach past
// offset 13 of sector 1, or compare throws.
bool prepared(const std::string& image) {
  return image.compare(kSector + 13, 17, "KOR CARD LAYOUT 1") == 0 && word_sum(image, 1) == 0;
}

TEST(PrimerProgram, HelpWordsShowBannerAndHelpOnly) {
  // The last request puts help behind an unknown word and two valid options: help still wins, with
  // status 0, and neither the log nor the card is touched.
  const std::vector<std::vector<std::string>> requests = {
      {"-h"}, {"HELP"}, {"/?"}, {"-?"}, {"/H"}, {"bogus", "logfile=run.log", "driver=card.img", "help"}};
  TempDir dir;
  // A bad line in the start-up file must not turn a request for help into an error.
  write_file(dir.file("primer.ini"), "this line is not an option\n");
  write_file(dir.file("card.img"), old_image(10));
  for (const auto& args : requests) {
    SCOPED_TRACE(args.back());
    ProgramResult r = run_primer(dir, args);
    EXPECT_EQ(r.exit_code, 0);
    size_t line_end = r.out.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_EQ(r.out.compare(0, 13, "PRIMER V2.20 "), 0) << r.out;
    EXPECT_GT(line_end, 13u);  // the notice follows the version
    EXPECT_EQ(r.out.substr(line_end + 1), kHelp);
  }
  EXPECT_FALSE(file_exists(dir.file("run.log")));
  EXPECT_EQ(read_file(dir.file("card.img")), old_image(10));
}

// The warning prompt: what the keys on standard input lead to.
TEST(PrimerProgram, WarningPromptTakesReturnOrEsc) {
  struct Case {
    const char* what;
    const char* prompt;
    std::string keys;
    int exit_code;
  };
  // In the ESC case a RETURN follows the ESC, so the abort has to come from the first deciding
  // key. Input that ends undecided counts as an abort too, never as consent.
  const Case cases[] = {
      {"RETURN", "prompt=1", "\r", 0},
      {"other keys before RETURN", "prompt=1", "x y\tq\x7F\r", 0},
      {"ESC after other keys", "prompt=1", "ab\x1b\r", 1},
      {"input at its end", "prompt=1", "", 1},
      {"input ends without RETURN", "prompt=1", "abc", 1},
      {"any non-zero prompt asks", "prompt=2", "\x1b", 1},
      {"no prompt", "prompt=0", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir.file("card.img"), old_image(10));
    ProgramResult r = run_primer(dir, {"driver=card.img", kCode128, c.prompt}, c.keys);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    bool asked = std::string(c.prompt) != "prompt=0";
    EXPECT_EQ(r.out.find(kWarning) != std::string::npos, asked) << r.out;
    std::string image = read_file(dir.file("card.img"));
    if (c.exit_code == 0) {
      EXPECT_TRUE(prepared(image));
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("ERROR: user abort\n"), std::string::npos) << r.out;
      // After an abort the card must be byte for byte the old one, not merely unprepared.
      EXPECT_EQ(image, old_image(10));
    }
  }
}

// Invalid recording options are found after the prompt, before the card is
// written.
TEST(PrimerProgram, InvalidRecordingOptionLeavesCardUntouched) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The numbers lie one step outside their ranges: 599 below 600, 10001 above 10000. The first
  // case names no protocol at all, which shows that the option has no usable default.
  const Case cases[] = {
      {{}, "illegal value for \"protocol\""},
      {{kCode128, "baudrate=599"}, "\"baudrate\" must be zero or between 600 and 500000"},
      {{kCode128, "parameter=8X1"}, "\"parameter\" must be one of 8N1,8E1,8O1,7E1,7O1,8N2,8E2,8O2,7E2 or 7O2"},
      {{kCode128, "timeout=10001"}, "\"timeout\" must be between 10 and 10000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    write_file(dir.file("card.img"), old_image(10));
    std::vector<std::string> args = {"driver=card.img", "logfile=run.log"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // No prompt option is given, yet the warning is expected, so asking is the default. The RETURN
    // lets the run get past it to the option check.
    ProgramResult r = run_primer(dir, args, "\r");
    EXPECT_EQ(r.exit_code, 1);
    size_t warning = r.out.find(kWarning);
    size_t error = r.out.find(std::string("ERROR: ") + c.message + "\n");
    ASSERT_NE(warning, std::string::npos) << r.out;
    ASSERT_NE(error, std::string::npos) << r.out;
    // The positions in the output prove the order: warning first, then the error.
    EXPECT_LT(warning, error);
    EXPECT_EQ(read_file(dir.file("card.img")), old_image(10));
    EXPECT_NE(read_file(dir.file("run.log")).find(std::string("ERROR: ") + c.message + "\n"), std::string::npos);
  }
}

TEST(PrimerProgram, CardThatCannotBeOpenedIsReportedWithoutPrompt) {
  TempDir dir;
  // The RETURN would carry the run past a prompt, so only the search for WARNING below tells
  // whether one was shown.
  ProgramResult r = run_primer(dir, {"driver=missing.img", kCode128}, "\r");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: opening PC Card on missing.img\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos);
}

TEST(PrimerProgram, FailureWhileWritingGivesExitOne) {
  TempDir dir;
  // Five sectors are too few even without a comment, while the ten of the other tests are enough.
  // What the failed run leaves on the card is not checked.
  write_file(dir.file("card.img"), old_image(5));
  ProgramResult r = run_primer(dir, {"driver=card.img", kCode128, "prompt=0"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: card is too small\n"), std::string::npos) << r.out;
}

// Each preparation takes its own master number from the clock; the log
// names it.
TEST(PrimerProgram, MasterNumberIsTheTimeAndIsLogged) {
  TempDir dir;
  write_file(dir.file("card.img"), old_image(10));
  uint32_t numbers[2];
  for (int run = 0; run < 2; ++run) {
    if (run == 1) {
      // The master number counts whole seconds. Without waiting for the next one, both runs could
      // fall into the same second and get equal numbers.
      time_t first = time(nullptr);
      while (time(nullptr) == first) usleep(20000);
    }
    // The clock is read before and after the run, because a second may pass in between; the number
    // must lie within these two readings.
    uint32_t before = uint32_t(time(nullptr));
    ProgramResult r = run_primer(dir, {"driver=card.img", kCode128, "prompt=0", "logfile=run.log"});
    uint32_t after = uint32_t(time(nullptr));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string image = read_file(dir.file("card.img"));
    numbers[run] = u32_at(image, kSector);
    EXPECT_GE(numbers[run], before);
    EXPECT_LE(numbers[run], after);
    // Sectors 1 and 2 both begin with the master number, and they must agree.
    for (size_t sector : {size_t(1), size_t(2)}) EXPECT_EQ(u32_at(image, sector * kSector), numbers[run]);
  }
  EXPECT_NE(numbers[0], numbers[1]);

  std::string log = read_file(dir.file("run.log"));
  // Both numbers must be in the one log file, so the second run has to append to it rather than
  // start it anew.
  for (uint32_t number : numbers) {
    char line[40];
    snprintf(line, sizeof line, " master number is 0x%08X\n", number);
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
  size_t version = log.find(" PRIMER V2.20\n");
  EXPECT_NE(version, std::string::npos) << log;
  // Searching on from one past the first hit asks for a second version line, one for each run.
  EXPECT_NE(log.find(" PRIMER V2.20\n", version + 1), std::string::npos) << log;
}

// A card that carried a PC partition table with a FAT file system no longer
// shows either after the preparation.
TEST(PrimerProgram, PartitionedCardLosesTableAndFileSystem) {
  TempDir dir;
  std::string image = dir.file("card.img");
  // The image has 8192 sectors. The partition starts at sector 63, and the file system's 4064
  // blocks of 1 KiB fill 8128 sectors, up to 8191. dd then sets byte 0 to octal 372, which is
  // 0xFA; conv=notrunc keeps the rest of the image.
  std::string make =
      "PATH=/usr/sbin:/sbin:$PATH; set -e; truncate -s 4M card.img;"
      " echo 'start=63, type=c' | sfdisk -q card.img >/dev/null 2>&1;"
      " mkfs.vfat --offset 63 card.img 4064 >/dev/null 2>&1;"
      " printf '\\372' | dd of=card.img bs=1 count=1 conv=notrunc status=none";
  ProgramRun tools;
  tools.cwd = dir.path();
  tools.args = {"/bin/sh", "-c", make};
  ASSERT_EQ(run_program(tools).exit_code, 0) << "sfdisk and mkfs.vfat are needed (fdisk, dosfstools)";

  // The offset is in bytes: 0 probes the whole card, 32256 = 63 * 512 the start of the partition.
  auto probe = [&](const char* offset) {
    ProgramRun blkid;
    blkid.cwd = dir.path();
    blkid.args = {"/bin/sh", "-c", std::string("PATH=/usr/sbin:/sbin:$PATH; blkid -p -O ") + offset + " card.img"};
    return run_program(blkid);
  };
  // Table, file system and first byte must be there beforehand; otherwise finding nothing after
  // the run would prove nothing.
  ASSERT_NE(probe("0").out.find("PTTYPE=\"dos\""), std::string::npos);
  ASSERT_NE(probe("32256").out.find("TYPE=\"vfat\""), std::string::npos);
  ASSERT_EQ(uint8_t(read_file(image)[0]), 0xFA);

  ProgramResult r = run_primer(dir, {"driver=card.img", kCode128, "prompt=0"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ProgramResult whole = probe("0");
  ProgramResult partition = probe("32256");
  EXPECT_EQ(whole.exit_code, 2) << whole.out;  // blkid: nothing found
  EXPECT_EQ(partition.exit_code, 2) << partition.out;
  // The partition's first sector must be overwritten with 0xFF throughout, not just altered enough
  // for blkid to miss it.
  EXPECT_EQ(read_file(image).substr(63 * kSector, kSector), std::string(kSector, '\xFF'));
}

}  // namespace
