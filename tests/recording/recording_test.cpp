// The whole chain on one machine: primer prepares a card image, the logger
// emulator records what linecast sends on it, harvest reads it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/recording/recording_sim.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct FileRecord {
  uint16_t type;
  std::string data;
};

// The records of a binary record file: u32 counter, u16 crc, u16 length,
// u16 type, then the data.
std::vector<FileRecord> binary_records(const std::string& file) {
  std::vector<FileRecord> out;
  size_t p = 0;
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(file[at]) | (uint8_t(file[at + 1]) << 8)); };
  while (p + 10 <= file.size()) {
    const uint16_t length = u16(p + 6);
    out.push_back({u16(p + 8), file.substr(p + 10, length)});
    p += 10 + length;
  }
  return out;
}

std::vector<std::string> data_of(const std::vector<FileRecord>& records) {
  std::vector<std::string> out;
  for (const FileRecord& r : records)
    if (r.type == 3) out.push_back(r.data);
  return out;
}

// Lines of varied lengths (one over 500 characters, an empty one, CR LF
// and LF ends) and no placeholder, so that linecast sends them unchanged.
std::string sample_text(size_t at_least) {
  std::string text;
  for (int i = 0; text.size() < at_least; ++i) {
    const size_t length = i == 3 ? 600 : size_t(i * 37 % 180);
    std::string line = "line " + std::to_string(i) + ":";
    for (size_t k = 0; k < length; ++k) line += char('a' + (i + k) % 26);
    text += line + (i % 3 == 0 ? "\r\n" : "\n");
    if (i == 5) text += "\n";
  }
  return text;
}

class LoggerRecording : public testing::Test {
 protected:
  // A zeroed image of `sectors` sectors, prepared by primer.
  void prepare(uint32_t sectors, std::vector<std::string> options) {
    write_file(dir.file("card.img"), std::string(size_t(sectors) * 512, '\0'));
    ProgramRun run;
    run.args = {program_path("primer"), "driver=card.img", "prompt=0", "logfile=NUL", "protocol=0x3D4BA288"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.cwd = dir.path();
    run.stdin_null = true;
    ProgramResult r = run_program(run);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  // Starts the emulator on the card, has linecast send `text`, stops the
  // emulator; returns the emulator's exit status.
  int record(const std::string& text, const char* linedelay = "0") {
    write_file(dir.file("send.txt"), text);
    RecordingSim sim(dir.path(), dir.file("card.img"));
    EXPECT_TRUE(sim.running()) << read_file(sim.err_path());
    ProgramRun run;
    run.args = {program_path("linecast"), "send.txt"};
    run.env = {{"QX_COM", "1"}, {"QX_COM1_DEVICE", sim.link()}, {"QX_LINEDELAY", linedelay}};
    run.unset_env = {"QX_BAUDRATE", "QX_PARAMETER"};
    run.cwd = dir.path();
    run.stdin_null = true;
    run.timeout_ms = 20000;
    linecast = run_program(run);
    EXPECT_EQ(linecast.exit_code, 0) << linecast.out;
    const int status = sim.stop();
    sim_err = read_file(sim.err_path());
    return status;
  }

  std::string harvest(const char* format) {
    ProgramRun run;
    run.args = {program_path("harvest"),         "driver=card.img",     "prompt=0", "logfile=NUL",
                std::string("format=") + format, "recordoutput=out.dat"};
    run.cwd = dir.path();
    run.stdin_null = true;
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return read_file(dir.file("out.dat"));
  }

  TempDir dir;
  ProgramResult linecast;
  std::string sim_err;
};

// With a long time-out and no pause between lines, records are cut only at
// 500 bytes; the last, short one is written when the emulator is stopped.
TEST_F(LoggerRecording, StraightRecordingComesBackByteForByte) {
  write_file(dir.file("comment.txt"), "recording test");
  prepare(1000, {"comment=comment.txt", "timeout=10000"});
  const std::string sent = sample_text(6000);
  ASSERT_EQ(record(sent), 0) << sim_err;

  EXPECT_EQ(harvest("raw"), sent);
  const std::vector<std::string> data = data_of(binary_records(harvest("binary")));
  ASSERT_EQ(data.size(), (sent.size() + 499) / 500);
  for (size_t i = 0; i + 1 < data.size(); ++i) EXPECT_EQ(data[i].size(), 500u) << i;
  EXPECT_EQ(data.back().size(), sent.size() % 500);

  const std::string ascii = harvest("ascii");
  EXPECT_EQ(ascii.rfind("#00000000 CTRL (init)\n#00000001 CTRL (start V1.0)\n#00000002 DATA line 0:", 0), 0u)
      << ascii.substr(0, 200);
}

// A pause between lines longer than the card's time-out ends each record
// with its line; linecast's running numbers arrive as it filled them in.
TEST_F(LoggerRecording, PausesEndRecords) {
  prepare(1000, {"timeout=50"});
  ASSERT_EQ(record("first ######\nsecond\r\nthird ######\n", "400"), 0) << sim_err;
  const std::vector<std::string> expected = {"first 000001\n", "second\r\n", "third 000002\n"};
  EXPECT_EQ(data_of(binary_records(harvest("binary"))), expected);
}

// A ring of ten data sectors, recorded over several times: only the newest
// data survive, in order and once, from a record boundary on.
TEST_F(LoggerRecording, RingKeepsTheNewestData) {
  prepare(12, {"memoryfull=overwrite_old", "timeout=10000"});
  const std::string sent = sample_text(30000);
  ASSERT_EQ(record(sent), 0) << sim_err;

  const std::string raw = harvest("raw");
  ASSERT_GT(raw.size(), 3000u);
  ASSERT_LT(raw.size(), sent.size());
  EXPECT_EQ(sent.compare(sent.size() - raw.size(), raw.size(), raw), 0) << "not the end of what was sent";
  EXPECT_EQ((sent.size() - raw.size()) % 500, 0u) << "does not start at a record boundary";
  EXPECT_EQ(harvest("ascii").find("CTRL"), std::string::npos);  // init and start overwritten
}

// stop_logger: the card keeps the first records until it is full; the rest
// is dropped, and the full card still reads back.
TEST_F(LoggerRecording, StopLoggerKeepsTheOldestData) {
  prepare(12, {"memoryfull=stop_logger", "timeout=10000"});
  const std::string sent = sample_text(30000);
  ASSERT_EQ(record(sent), 0) << sim_err;
  EXPECT_NE(sim_err.find("dropped (card full)"), std::string::npos) << sim_err;

  const std::string raw = harvest("raw");
  ASSERT_GT(raw.size(), 3000u);
  ASSERT_LT(raw.size(), sent.size());
  EXPECT_EQ(sent.compare(0, raw.size(), raw), 0) << "not the start of what was sent";
  EXPECT_EQ(raw.size() % 500, 0u);
}

// The emulator started again on a recorded card goes on after its newest
// record, with a start record of its own.
TEST_F(LoggerRecording, SecondSessionContinuesTheRecording) {
  prepare(1000, {"timeout=10000"});
  const std::string first = sample_text(1500);
  const std::string second = "second session\n";
  ASSERT_EQ(record(first), 0) << sim_err;
  ASSERT_EQ(record(second), 0) << sim_err;
  EXPECT_EQ(harvest("raw"), first + second);
  const std::vector<FileRecord> records = binary_records(harvest("binary"));
  int starts = 0;
  for (const FileRecord& r : records) starts += r.type == 4 && r.data == std::string("\x02\x10", 2);
  EXPECT_EQ(starts, 2);
}

TEST_F(LoggerRecording, RefusesACardWithoutMasterSector) {
  write_file(dir.file("card.img"), std::string(100 * 512, '\0'));
  ProgramRun run;
  run.args = {program_path("qx-logger-sim"), "--card", dir.file("card.img"), "--link", dir.file("com1"), "--record"};
  run.stdin_null = true;
  run.timeout_ms = 10000;
  ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "qx-logger-sim: cannot record: " + dir.file("card.img") + ": no valid master sector\n");
  EXPECT_FALSE(file_exists(dir.file("com1")));
}

// What a shell script needs: an emulator started in the background, and a
// second call that returns once the first one's link is there.
TEST_F(LoggerRecording, WaitLinkReturnsOnceTheLinkIsThere) {
  prepare(100, {});
  BackgroundProgram sim;
  ProgramStart start;
  start.args = {program_path("qx-logger-sim"), "--card", dir.file("card.img"), "--link", dir.file("com1"), "--record"};
  ASSERT_TRUE(sim.start(start));
  ProgramRun wait;
  wait.args = {program_path("qx-logger-sim"), "--wait-link", dir.file("com1")};
  wait.stdin_null = true;
  ProgramResult r = run_program(wait);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("com1")));
  EXPECT_EQ(sim.stop(), 0);

  // A link that leads nowhere (left behind by a killed emulator) is none.
  ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("stale").c_str()), 0);
  wait.args = {program_path("qx-logger-sim"), "--wait-link", dir.file("stale"), "--wait-ms", "100"};
  r = run_program(wait);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "qx-logger-sim: no link " + dir.file("stale") + " after 100 ms\n");
}

}  // namespace
