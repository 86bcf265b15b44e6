// Operations in a row in one process, as the desktop front end runs them:
// the second one must give what it gives in a process of its own, whatever
// the first one set (options, capacity, cardsize, comment, quiet flag, log
// file, the card's header and the scan's position).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardformat/card_layout.h"
#include "harvest/harvest_main.h"
#include "primer/primer_main.h"
#include "runtime/entry_call_testing.h"
#include "runtime/log.h"
#include "runtime/user_port_fake.h"
#include "tests/support/read_date.h"
#include "tests/support/run_program.h"
#include "tests/support/std_regex.h"
#include "tests/support/temp_dir.h"

namespace {

int call(OperationEntry entry, std::vector<std::string> args) {
  return call_entry_as_front_end(entry, std::move(args));
}

int run_alone(const std::string& program, const TempDir& dir, const std::vector<std::string>& args) {
  ProgramRun run;
  run.args = {program_path(program)};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.cwd = dir.path();
  run.stdin_null = true;
  return run_program(run).exit_code;
}

// What may differ between two runs of the same operation: the folder, the
// time stamps, the master number (the time of the preparation) and the read
// date.
std::string comparable(std::string text, const TempDir& dir) {
  for (size_t at = text.find(dir.path()); at != std::string::npos; at = text.find(dir.path(), at)) {
    text.replace(at, dir.path().size(), "DIR");
  }
  std::string out = std::regex_replace(text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "), "");
  out = std::regex_replace(out, std::regex("master number is 0x[0-9A-F]{8}"), "master number is 0x...");
  out = std::regex_replace(out, std::regex("master number: [0-9A-F]{8}"), "master number: ...");
  return without_read_date(out);
}

// The line of the option file that tells when the card was read.
std::string read_date_line(const std::string& options) {
  const size_t at = options.find("# read date: ");
  return at == std::string::npos ? std::string() : options.substr(at, options.find('\n', at) - at);
}

// A binary record file with the CRC of its option record cleared: the CRC
// covers the read date, which two readings share only when they fall in
// the same second.
std::string without_option_record_crc(std::string records) {
  const size_t text = records.find("# option file created by HARVEST");
  // counter (4), CRC (2), length (2), type (2), then the text.
  if (text != std::string::npos && text >= 6) records.replace(text - 6, 2, 2, '\0');
  return records;
}

TEST(OperationsInARow, TheSecondGivesWhatItGivesAlone) {
  TempDir first;   // the first card's operations
  TempDir second;  // the second card's, in this process
  TempDir alone;   // the second card's, each in a process of its own
  write_file(first.file("card.img"), std::string(64 * kSectorSize, '\0'));
  write_file(second.file("card.img"), std::string(128 * kSectorSize, '\0'));
  write_file(alone.file("card.img"), std::string(128 * kSectorSize, '\0'));
  write_file(first.file("note.txt"), "the first card's note");
  FakeUserPort port;

  // The plain preparation and reading of the second card.
  auto prepare = [](const TempDir& dir) {
    return std::vector<std::string>{"driver=" + dir.file("card.img"), "logfile=" + dir.file("primer.log"), "prompt=0",
                                    "protocol=0xBD4BA208"};
  };
  auto read = [](const TempDir& dir) {
    return std::vector<std::string>{"driver=" + dir.file("card.img"),
                                    "logfile=" + dir.file("harvest.log"),
                                    "prompt=0",
                                    "recordoutput=" + dir.file("records.dat"),
                                    "optionoutput=" + dir.file("options.ini"),
                                    "commentoutput=" + dir.file("comment.txt")};
  };

  // The first card: every recording setting away from its default, a
  // comment, a cardsize, and the quiet flag left on when the entry is called.
  set_quiet(true);
  ASSERT_EQ(call(primer_main,
                 {"driver=" + first.file("card.img"), "logfile=" + first.file("primer.log"), "prompt=0",
                  "protocol=0x3D4BA288", "baudrate=19200", "parameter=7E1", "timeout=50", "memoryfull=overwrite_old",
                  "rtscontrol=outofmemory", "cardsize=40", "comment=" + first.file("note.txt")}),
            0)
      << (port.errors.empty() ? "" : port.errors.back());
  const std::string first_log = read_file(first.file("primer.log"));
  set_quiet(true);
  ASSERT_EQ(call(primer_main, prepare(second)), 0) << (port.errors.empty() ? "" : port.errors.back());

  ASSERT_EQ(
      call(harvest_main, {"driver=" + first.file("card.img"), "logfile=" + first.file("harvest.log"), "prompt=0",
                          "cardsize=20", "errorignore=1", "format=ascii", "recordoutput=" + first.file("records.txt"),
                          "optionoutput=" + first.file("options.ini"), "commentoutput=" + first.file("comment.txt")}),
      0)
      << (port.errors.empty() ? "" : port.errors.back());
  EXPECT_EQ(read_file(first.file("comment.txt")), "the first card's note");
  // A reading that fails half-way, after the header, leaves nothing behind
  // either.
  EXPECT_EQ(call(harvest_main, {"driver=" + first.file("card.img"), "logfile=" + first.file("failed.log"), "prompt=0",
                                "cardsize=20", "recordoutput=" + first.file("missing/records.dat")}),
            1);
  EXPECT_FALSE(port.errors.empty());
  port.errors.clear();
  set_quiet(true);
  ASSERT_EQ(call(harvest_main, read(second)), 0) << (port.errors.empty() ? "" : port.errors.back());
  EXPECT_TRUE(port.errors.empty()) << port.errors.front();
  EXPECT_EQ(read_file(first.file("primer.log")), first_log) << "a later operation wrote to an earlier log";
  EXPECT_FALSE(log_is_open());

  ASSERT_EQ(run_alone("primer", alone, prepare(alone)), 0);
  // The master number is the second of the preparation, which two runs need
  // not share: the reading alone reads the very card prepared in this
  // process, so that its files can equal the ones read here byte for byte.
  write_file(alone.file("card.img"), read_file(second.file("card.img")));
  ASSERT_EQ(run_alone("harvest", alone, read(alone)), 0);
  for (const char* file : {"primer.log", "harvest.log", "options.ini", "comment.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(comparable(read_file(second.file(file)), second), comparable(read_file(alone.file(file)), alone));
  }
  // The record file holds the option file too: byte for byte the same
  // when both readings fell in the same second, else but for the read date
  // and the CRC over it.
  std::string second_records = read_file(second.file("records.dat"));
  std::string alone_records = read_file(alone.file("records.dat"));
  if (read_date_line(read_file(second.file("options.ini"))) != read_date_line(read_file(alone.file("options.ini")))) {
    second_records = without_option_record_crc(second_records);
    alone_records = without_option_record_crc(alone_records);
  }
  EXPECT_EQ(comparable(second_records, second), comparable(alone_records, alone));
  // The comparison means something only where the first card differs.
  EXPECT_NE(comparable(read_file(first.file("options.ini")), first),
            comparable(read_file(second.file("options.ini")), second));
}

}  // namespace
