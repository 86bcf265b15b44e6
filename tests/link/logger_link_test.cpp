// primer and harvest with the card in the logger: the logger is the
// emulator qx-logger-sim, a separate process behind a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/support/read_date.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr size_t kSector = 512;

// A run of `program` in `dir` with the emulator's line of `dir` as COM1.
ProgramRun tool_run(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  ProgramRun r;
  r.args.push_back(program_path(program));
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.cwd = dir.path();
  r.env = link_env(dir.path());
  r.unset_env = kUnsetLinkEnv;
  r.timeout_ms = 60000;
  return r;
}

ProgramResult run_tool(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "", bool null_input = true) {
  ProgramRun r = tool_run(dir, program, args);
  r.stdin_data = input;
  r.stdin_null = null_input && input.empty();
  return run_program(r);
}

// The emulator gives up a stopped request well before the PC's 100 ms.
std::vector<std::string> sim_args(std::vector<std::string> extra) {
  extra.insert(extra.begin(), {"--frame-timeout", "60"});
  return extra;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

std::vector<std::string> log_messages(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    lines.push_back(line.size() > 20 ? line.substr(20) : line);
    start = end + 1;
  }
  return lines;
}

size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

const std::vector<std::string> kHarvestOutputs = {"records.dat", "options.txt", "comment.txt"};

std::vector<std::string> harvest_args(const std::string& driver, const std::string& prefix) {
  return {"driver=" + driver,
          "prompt=0",
          "logfile=" + prefix + "harvest.log",
          "format=raw",
          "recordoutput=" + prefix + "records.dat",
          "optionoutput=" + prefix + "options.txt",
          "commentoutput=" + prefix + "comment.txt"};
}

// A blank card of 400 sectors, and what the logger will have recorded.
void blank_card_and_data(const TempDir& dir) {
  write_file(dir.file("card.img"), std::string(400 * kSector, '\0'));
  write_file(dir.file("comment.in"), "link test card\r\nsecond line\r\n");
  std::string data;
  for (int i = 0; i < 30000; ++i) data.push_back(char((i * 131 + i / 7) & 0xFF));
  write_file(dir.file("data.bin"), data);
}

// Prepares the card through the logger, records onto it as the logger
// would, and reads it back through the logger and directly.
void round_trip(const std::vector<std::string>& faults, bool expect_retries) {
  TempDir dir;
  blank_card_and_data(dir);
  {
    LoggerSim sim(dir.path(), dir.file("card.img"), sim_args(faults));
    ASSERT_TRUE(sim.running());
    ProgramResult primer = run_tool(dir, "primer",
                                    {"driver=****CARDHOST", "prompt=0", "logfile=primer.log", "comment=comment.in",
                                     "protocol=0xBD4BA208", "baudrate=19200", "parameter=7E1"});
    ASSERT_EQ(primer.exit_code, 0) << primer.out << read_file(dir.file("primer.log"));

    ProgramResult record = run_tool(dir, "qx-cardgen", {"record", "card.img", "data.bin", "--seed", "3"});
    ASSERT_EQ(record.exit_code, 0) << record.out << record.err;

    ProgramResult linked = run_tool(dir, "harvest", harvest_args("****CARDHOST", "link-"));
    ASSERT_EQ(linked.exit_code, 0) << linked.out << read_file(dir.file("link-harvest.log"));
    std::string logs = read_file(dir.file("primer.log")) + read_file(dir.file("link-harvest.log"));
    if (expect_retries) {
      EXPECT_GT(count(logs, "ERROR: "), 0u) << "the faults never struck";
    } else {
      EXPECT_EQ(count(logs, "ERROR: "), 0u) << logs;
    }
  }
  ProgramResult direct = run_tool(dir, "harvest", harvest_args("card.img", "direct-"));
  ASSERT_EQ(direct.exit_code, 0) << direct.out;
  for (const std::string& name : kHarvestOutputs) {
    std::string a = without_read_date(read_file(dir.file("link-" + name)));
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_TRUE(a == without_read_date(read_file(dir.file("direct-" + name)))) << name << " differs";
  }
  // The raw record file holds exactly the bytes the logger recorded.
  EXPECT_TRUE(read_file(dir.file("link-records.dat")) == read_file(dir.file("data.bin")));
}

TEST(LoggerLinkPrograms, PrimerThenHarvestGiveTheFilesOfADirectRead) { round_trip({}, false); }

TEST(LoggerLinkPrograms, RetriesRecoverFromBrokenBytesBothWays) {
  // About one exchange in ten loses or garbles a byte, in either direction.
  round_trip({"--seed", "7", "--corrupt-rate", "0.0002", "--drop-rate", "0.0002"}, true);
}

TEST(LoggerLinkPrograms, RetriesRecoverFromBadLateAndMissingReplies) {
  // Requests 3 and 9: wrong check byte; 12: later than the reply time;
  // 15: no ACK; SOH 20: no STX; 7: a failing status.
  round_trip({"--wrong-check", "3,9", "--late", "12", "--late-ms", "700", "--no-ack", "15", "--no-stx", "20",
              "--fail-status", "7"},
             true);
}

TEST(LoggerLinkPrograms, StatusTenCountsAsSuccess) { round_trip({"--status10", "all"}, false); }

TEST(LoggerLinkPrograms, ALoggerThatStopsAnsweringFailsTheCommandAfterTenAttempts) {
  TempDir dir;
  write_file(dir.file("card.img"), std::string(400 * kSector, '\0'));
  // The open takes five exchanges; from the sixth SOH on the logger is mute.
  LoggerSim sim(dir.path(), dir.file("card.img"), sim_args({"--no-stx", "6-"}));
  ASSERT_TRUE(sim.running());
  ProgramResult harvest = run_tool(dir, "harvest", harvest_args("****CARDHOST", ""));
  EXPECT_EQ(harvest.exit_code, 1);
  EXPECT_EQ(count(harvest.out, "ERROR: timeout error (waiting for 0x02)\n"), 10u) << harvest.out;
  std::vector<std::string> log = log_messages(read_file(dir.file("harvest.log")));
  size_t first = index_of(log, "ERROR: timeout error (waiting for 0x02)");
  ASSERT_LT(first + 10, log.size());
  for (size_t i = first; i < first + 10; ++i) EXPECT_EQ(log[i], "ERROR: timeout error (waiting for 0x02)");
  // The reading step then names what failed.
  EXPECT_NE(log[first + 10].find("ERROR: "), std::string::npos) << log[first + 10];
}

TEST(LoggerLinkPrograms, StartupTriesWithoutPrompt) {
  TempDir dir;
  write_file(dir.file("card.img"), std::string(400 * kSector, '\0'));
  LoggerSim sim(dir.path(), dir.file("card.img"), sim_args({"--version-from", "3", "--version", "QX LOGGER V3.10"}));
  ASSERT_TRUE(sim.running());
  ProgramResult primer =
      run_tool(dir, "primer", {"driver=****CARDHOST", "prompt=0", "logfile=primer.log", "protocol=0xBD4BA208"});
  EXPECT_EQ(primer.exit_code, 0) << primer.out;
  // Nothing before the first try, one request before the 2nd and the 3rd;
  // the failed tries themselves stay silent.
  EXPECT_EQ(count(primer.out, "remove memorycard and insert it again\n"), 2u) << primer.out;
  EXPECT_EQ(count(primer.out, "ERROR"), 0u) << primer.out;
  std::vector<std::string> log = log_messages(read_file(dir.file("primer.log")));
  EXPECT_LT(index_of(log, "QX LOGGER V3.10"), log.size());
}

TEST(LoggerLinkPrograms, PromptWaitsForEnterAndEscapeIsAUserBreak) {
  struct Case {
    std::string keys;
    int exit_code;
  };
  for (const Case& c : {Case{"x\x1b", 1}, Case{"\n", 0}}) {
    SCOPED_TRACE(c.exit_code);
    TempDir dir;
    write_file(dir.file("card.img"), std::string(400 * kSector, '\0'));
    LoggerSim sim(dir.path(), dir.file("card.img"), sim_args({}));
    ASSERT_TRUE(sim.running());
    ProgramResult harvest =
        run_tool(dir, "harvest", {"driver=****CARDHOST", "prompt=1", "logfile=harvest.log", "recordoutput=r.dat"},
                 c.keys, false);
    EXPECT_NE(harvest.out.find("remove memorycard and insert it again, then press ENTER\n"), std::string::npos)
        << harvest.out;
    std::string log = read_file(dir.file("harvest.log"));
    if (c.exit_code == 1) {
      EXPECT_EQ(harvest.exit_code, 1);
      EXPECT_NE(harvest.out.find("ERROR: user break\n"), std::string::npos) << harvest.out;
      // The break is the run's last word: no failed open restates it.
      EXPECT_NE(log.find("ERROR: user break\n"), std::string::npos) << log;
      EXPECT_EQ(log.find("ERROR: opening PC Card"), std::string::npos) << log;
    } else {
      // The blank card has no master sector, but the link worked.
      EXPECT_NE(log.find("open card driver ****CARDHOST"), std::string::npos) << log;
    }
  }
}

// Piped answers are the answers to the questions in order, also when link
// waits come between two questions.
TEST(LoggerLinkPrograms, PipedAnswersReachTheirQuestions) {
  TempDir dir;
  write_file(dir.file("card.img"), std::string(400 * kSector, '\0'));
  LoggerSim sim(dir.path(), dir.file("card.img"), sim_args({}));
  ASSERT_TRUE(sim.running());
  // RETURN for the re-insert request, RETURN for the warning that follows
  // the open's exchanges.
  ProgramResult primer = run_tool(
      dir, "primer", {"driver=****CARDHOST", "prompt=1", "logfile=primer.log", "protocol=0xBD4BA208"}, "\n\n", false);
  EXPECT_EQ(primer.exit_code, 0) << primer.out;
  EXPECT_NE(primer.out.find("Press RETURN to continue"), std::string::npos) << primer.out;

  // RETURN for the re-insert request, y for the overwrite question that
  // follows the header's reading.
  write_file(dir.file("r.dat"), "old");
  ProgramResult harvest = run_tool(
      dir, "harvest", {"driver=****CARDHOST", "prompt=1", "logfile=harvest.log", "recordoutput=r.dat"}, "\ny", false);
  EXPECT_EQ(harvest.exit_code, 0) << harvest.out;
  EXPECT_NE(harvest.out.find("Overwrite (y/n)? Y\n"), std::string::npos) << harvest.out;
  EXPECT_NE(read_file(dir.file("r.dat")), "old");
}

// A card whose comment the logger serves only too late: every attempt of
// its first sector read waits out the reply time.
struct LateComment {
  TempDir dir;
  std::unique_ptr<LoggerSim> sim;
  LateComment() {
    write_file(dir.file("card.img"), std::string(400 * kSector, '\0'));
    write_file(dir.file("comment.in"), "late comment");
    ProgramResult primer =
        run_tool(dir, "primer", {"driver=card.img", "prompt=0", "comment=comment.in", "protocol=0xBD4BA208"});
    EXPECT_EQ(primer.exit_code, 0) << primer.out;
    // Requests 1-5 open the card, 6 and 7 read the header, 8 on the comment.
    sim =
        std::make_unique<LoggerSim>(dir.path(), dir.file("card.img"), sim_args({"--late", "8-", "--late-ms", "2000"}));
    EXPECT_TRUE(sim->running());
  }
  ProgramRun harvest() const { return tool_run(dir, "harvest", harvest_args("****CARDHOST", "")); }
};

// ESC ends the whole reading: not only the attempt whose wait took it, but
// the command's other attempts and the re-reads of the sector too.
TEST(LoggerLinkPrograms, EscDuringAReadingThroughALateLoggerEndsItAtOnce) {
  LateComment card;
  ProgramRun run = card.harvest();
  run.cues = {{"ERROR: receiver timeout\n", "\x1b"}};
  ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(count(r.out, "ERROR: user break\n"), 1u) << r.out;
  // The attempt that was under way when ESC came, and perhaps the next.
  EXPECT_LE(count(r.out, "ERROR: receiver timeout\n"), 2u) << r.out;
  // It ends on the break, without the failed read and the step that
  // would only restate it.
  EXPECT_EQ(count(r.out, "ERROR: read error at sector 2\n"), 0u) << r.out;
  EXPECT_EQ(count(r.out, "ERROR: reading comment sector\n"), 0u) << r.out;
  const std::string last = "ERROR: user break\n";
  EXPECT_EQ(r.out.rfind(last), r.out.size() - last.size()) << r.out;
}

// A line that hangs up (the logger goes away) is reported once, and the
// reading ends at once instead of running its attempts and re-reads.
TEST(LoggerLinkPrograms, ALineThatHangsUpEndsTheReadingWithItsReason) {
  LateComment card;
  BackgroundProgram harvest;
  ChildStreams streams;
  streams.output_pipe = true;
  ASSERT_TRUE(harvest.start(card.harvest(), streams));
  std::string out, line;
  while (out.find("ERROR: receiver timeout\n") == std::string::npos && harvest.read_output_line(&line, 20000)) {
    out += line + "\n";
  }
  ASSERT_NE(out.find("ERROR: receiver timeout\n"), std::string::npos) << out;
  card.sim.reset();  // the emulator ends: its side of the line closes
  while (harvest.read_output_line(&line, 20000)) out += line + "\n";
  ASSERT_TRUE(harvest.wait(20000));
  EXPECT_EQ(harvest.exit_status(), 1);
  EXPECT_EQ(count(out, "ERROR: error writing COM1: " + card.dir.file("com1") + ": Input/output error\n"), 1u) << out;
  EXPECT_EQ(count(out, "ERROR: read error at sector 2\n"), 1u) << out;
  EXPECT_NE(out.find("ERROR: reading comment sector\n"), std::string::npos) << out;
}

TEST(LoggerLinkPrograms, OpenRefusals) {
  struct Case {
    std::vector<std::string> sim;
    std::string option;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "slot=1", "ERROR: slot 1 not available"},
      {{"--write-protected"}, "slot=0", "ERROR: card is write-protected"},
      {{"--not-supported"}, "slot=0", "ERROR: card not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    write_file(dir.file("card.img"), std::string(400 * kSector, '\0'));
    LoggerSim sim(dir.path(), dir.file("card.img"), sim_args(c.sim));
    ASSERT_TRUE(sim.running());
    ProgramResult harvest =
        run_tool(dir, "harvest", {"driver=****CARDHOST", "prompt=0", "logfile=h.log", "recordoutput=r.dat", c.option});
    EXPECT_EQ(harvest.exit_code, 1);
    std::vector<std::string> log = log_messages(read_file(dir.file("h.log")));
    size_t version = index_of(log, "QUORVEX LOGGER SIM V1.00");
    size_t error = index_of(log, c.error);
    size_t open = index_of(log, "ERROR: opening PC Card on ****CARDHOST");
    EXPECT_LT(version, error);
    EXPECT_EQ(error + 1, open);
    EXPECT_LT(open, log.size()) << harvest.out;
  }
}

TEST(LoggerLinkPrograms, PortThatCannotBeOpened) {
  TempDir dir;  // no emulator: com1 does not exist
  ProgramResult harvest = run_tool(dir, "harvest", {"driver=****CARDHOST", "prompt=0", "recordoutput=r.dat"});
  EXPECT_EQ(harvest.exit_code, 1);
  // The device that was tried, and why it failed.
  EXPECT_NE(harvest.out.find("ERROR: error opening COM1: " + dir.file("com1") +
                             ": No such file or directory\nERROR: opening PC Card on ****CARDHOST\n"),
            std::string::npos)
      << harvest.out;
}

}  // namespace
