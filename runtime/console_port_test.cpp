#include "runtime/console_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/clock_fake.h"
#include "runtime/clock_gate.h"
#include "runtime/console_keys_fake.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/user_port.h"
#include "tests/support/std_regex.h"

namespace {

// Runs the console port into a memory stream with the virtual clock, moved
// by hand; without the gate, so that every call sees the clock as it stands.
class ConsolePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stream = open_memstream(&buffer, &size);
    console_port_set_output(stream);
    console_port_set_clock_gate(false);
    console_port_reset();
    set_user_port(&console_user_port());
    set_quiet(false);
  }
  void TearDown() override {
    set_user_port(nullptr);
    console_port_reset();
    console_port_set_output(nullptr);
    console_port_set_clock_gate(true);
    fake_keys_remove();
    fclose(stream);
    free(buffer);
  }
  std::string output() {
    fflush(stream);
    return std::string(buffer, size);
  }
  static void wait(uint64_t ms) { advance_fake_clock(ms); }
  // Moves the clock on so that the next status text is written at once.
  static void later() { wait(1000); }

  FakeClockScope clock;
  FILE* stream = nullptr;
  char* buffer = nullptr;
  size_t size = 0;
};

TEST_F(ConsolePortTest, ClearBlanksTheWidthOfTheLongestStatus) {
  status_message("%s %d", "sector", 12345);
  later();
  status_message("ab");
  later();
  status_clear(0);
  // "sector 12345" is 12 characters, plus one for the carriage return.
  EXPECT_EQ(output(), "sector 12345\rab\r\r" + std::string(13, ' ') + "\r");

  // The width starts again after a clear; a clear without status writes nothing.
  status_clear(0);
  later();
  status_message("x");
  later();
  status_clear(0);
  EXPECT_EQ(output(), "sector 12345\rab\r\r" + std::string(13, ' ') + "\rx\r\r  \r");
}

TEST_F(ConsolePortTest, ErrorsFollowTheStatusOnTheirOwnLine) {
  status_message("reading");
  error_message("first %d", 1);
  error_message("second");
  EXPECT_EQ(output(), "reading\r\n\r        \rERROR: first 1\nERROR: second\n");
}

TEST_F(ConsolePortTest, QuietDropsErrorsButNotStatus) {
  set_quiet(true);
  error_message("hidden");
  status_message("shown");
  set_quiet(false);
  EXPECT_EQ(output(), "shown\r");
}

TEST_F(ConsolePortTest, ThrottleKeepsTheNewestTextVisible) {
  status_message("one");  // written: nothing was written before
  wait(10);
  status_message("two");  // held
  wait(10);
  status_message("three");  // replaces the held text
  EXPECT_EQ(output(), "one\r");
  wait(40);  // 60 ms after the last write
  status_message("four");
  EXPECT_EQ(output(), "one\rfour\r");
  wait(10);
  status_message("seventeen letters");
  status_clear(0);
  // The held text is written before the clear, and counts for its width.
  EXPECT_EQ(output(), "one\rfour\rseventeen letters\r\r" + std::string(18, ' ') + "\r");
}

TEST_F(ConsolePortTest, TextsNeverWrittenDoNotWidenTheClear) {
  status_message("ab");
  wait(1);
  status_message("a much longer text");
  wait(1);
  status_message("cd");  // the longer text was held and replaced
  status_clear(0);
  EXPECT_EQ(output(), "ab\rcd\r\r   \r");
}

TEST_F(ConsolePortTest, HeldTextIsWrittenBeforeErrorsAndPlainOutputAndByDuePolls) {
  status_message("a");
  wait(1);
  status_message("b");
  error_message("e");
  EXPECT_EQ(output(), "a\rb\r\n\r  \rERROR: e\n");

  later();
  status_message("c");
  wait(1);
  status_message("d");
  plain_output("plain %s\n", "text");
  EXPECT_EQ(output(), "a\rb\r\n\r  \rERROR: e\nc\rd\rplain text\n");

  later();
  status_message("f");
  wait(1);
  status_message("g");
  fake_keys_install("", false);
  int code = 0;
  // A poll right after the held text leaves it held (scans poll once per
  // status text); once its time is up, the poll writes it.
  EXPECT_FALSE(key_poll(&code));
  EXPECT_EQ(output(), "a\rb\r\n\r  \rERROR: e\nc\rd\rplain text\nf\r");
  wait(48);  // 49 ms after "f" was written
  EXPECT_FALSE(key_poll(&code));
  EXPECT_EQ(output(), "a\rb\r\n\r  \rERROR: e\nc\rd\rplain text\nf\r");
  wait(1);
  EXPECT_FALSE(key_poll(&code));
  EXPECT_EQ(output(), "a\rb\r\n\r  \rERROR: e\nc\rd\rplain text\nf\rg\r");
}

TEST_F(ConsolePortTest, AScanThatPollsEveryStepIsStillThrottled) {
  fake_keys_install("", false);
  int code = 0;
  std::string want;
  for (int sector = 0; sector < 100; ++sector) {
    status_message("%d", sector);
    key_poll(&code);
    if (sector % 10 == 0) want += std::to_string(sector) + "\r";
    wait(5);
  }
  status_clear(0);
  // Every tenth text was written, the newest before the clear.
  EXPECT_EQ(output(), want + "99\r\r   \r");
}

TEST_F(ConsolePortTest, AHeldTextShowsItsArgumentsAsTheyWereWhenSent) {
  char name[16] = "alpha";
  status_message("file %s", name);
  wait(1);
  status_message("file %s #%08lu", name, 7ul);  // held
  strcpy(name, "omega");
  status_clear(0);
  EXPECT_EQ(output(), "file alpha\rfile alpha #00000007\r\r" + std::string(21, ' ') + "\r");
}

TEST_F(ConsolePortTest, KeyPollsReachTheKeySourceEveryTwoMilliseconds) {
  fake_keys_install("ab", false);
  int code = 0;
  ASSERT_TRUE(key_poll(&code));  // the first poll always asks
  EXPECT_EQ(code, 'a');
  EXPECT_FALSE(key_poll(&code));  // too soon: no key, and the source is not asked
  wait(1);
  EXPECT_FALSE(key_poll(&code));
  EXPECT_EQ(fake_keys_polls(), 1);
  wait(1);
  ASSERT_TRUE(key_poll(&code));
  EXPECT_EQ(code, 'b');
  EXPECT_EQ(fake_keys_polls(), 2);
}

// A wait that looks only for ESC leaves piped answers for the questions;
// once ESC has come, every poll of the operation reports it.
TEST_F(ConsolePortTest, EscStaysForTheRestOfTheOperation) {
  fake_keys_install("y\x1b", true);
  int code = 0;
  EXPECT_FALSE(break_requested());  // 'y' is an answer: it stays
  wait(2);
  ASSERT_TRUE(key_poll(&code));
  EXPECT_EQ(code, 'y');
  wait(2);
  EXPECT_TRUE(break_requested());
  // The source has no more keys, yet ESC is reported at every poll, and a
  // question that does not take ESC ends as at the end of the keys.
  for (int i = 0; i < 3; ++i) {
    code = 0;
    EXPECT_TRUE(key_poll(&code));
    EXPECT_EQ(code, kKeyEsc);
    EXPECT_TRUE(break_requested());
  }
  EXPECT_TRUE(keys_exhausted());
  EXPECT_EQ(wait_for_key("YN", 'N'), 'N');

  // The next operation starts without it.
  fake_keys_install("", false);
  {
    OperationScope next;
    wait(2);
    EXPECT_FALSE(key_poll(&code));
    EXPECT_FALSE(break_requested());
    EXPECT_FALSE(keys_exhausted());
  }
}

// The console port as programs run it: the clock read through its gate, so
// that calls between two readings take the quick path.
class ConsolePortQuickPathTest : public ConsolePortTest {
 protected:
  void SetUp() override {
    ConsolePortTest::SetUp();
    console_port_set_clock_gate(true);
    fake_keys_install("", false);
  }
  // A scan's steps while the clock stands still.
  void records(unsigned long first, int count, const char* format = "record #%08lu (%lu bytes)") {
    int code = 0;
    for (int i = 0; i < count; ++i) {
      status_message(format, first + i, 10 * (first + i));
      EXPECT_FALSE(key_poll(&code));
    }
  }
};

TEST_F(ConsolePortQuickPathTest, KeptTextsAndPollsBetweenClockReadings) {
  records(1, 1000);
  // The first text was written, the newest is held; the source was asked once.
  EXPECT_EQ(output(), "record #00000001 (10 bytes)\r");
  EXPECT_EQ(fake_keys_polls(), 1);
  EXPECT_GT(console_port_quick_calls(), 0u);

  // The clock moves: within one gate stride the key source is asked again,
  // and the held text is written once its 50 ms are up.
  wait(2);
  records(1001, int(kClockGateMaxStride));
  EXPECT_EQ(fake_keys_polls(), 2);
  wait(48);
  records(2001, int(kClockGateMaxStride));
  EXPECT_EQ(output().rfind("record #00000001 (10 bytes)\rrecord #00002", 0), 0u) << output();

  // A buffer reused for another format while texts are kept quickly.
  char format[40] = "record #%08lu (%lu bytes)";
  records(3001, 100, format);
  strcpy(format, "%lu of %lu");
  records(4001, 100, format);
  status_clear(0);
  EXPECT_NE(output().find("4100 of 41000\r\r"), std::string::npos) << output();
}

TEST_F(ConsolePortQuickPathTest, AWaitAfterAFastRunSeesItsKeyAtOnce) {
  records(1, 100);
  ASSERT_GT(console_port_quick_calls(), 0u);
  // A wait for a key (wait_for_key's loop) after a scan: poll, ask whether
  // keys can still come, sleep.
  fake_keys_install("k", false);
  int code = 0;
  EXPECT_FALSE(key_poll(&code));  // typed while the clock stood still
  EXPECT_FALSE(keys_exhausted());
  wait(10);
  ASSERT_TRUE(key_poll(&code));
  EXPECT_EQ(code, 'k');
}

TEST_F(ConsolePortQuickPathTest, AfterEscNoPollTakesTheQuickPath) {
  records(1, 100);
  fake_keys_install("\x1b", false);
  wait(2);
  // The scan goes on until the quick path has run out and a poll asks.
  bool seen = false;
  for (uint32_t i = 0; i <= kClockGateMaxStride && !seen; ++i) {
    status_message("record #%08lu", (unsigned long)i);
    seen = break_requested();
  }
  ASSERT_TRUE(seen);
  for (unsigned long i = 0; i < 1000; ++i) {
    status_message("record #%08lu", i);
    int code = 0;
    ASSERT_TRUE(key_poll(&code));
    EXPECT_EQ(code, kKeyEsc);
    ASSERT_TRUE(break_requested());
  }
  EXPECT_EQ(console_port_quick_calls(), 0u);
}

TEST_F(ConsolePortQuickPathTest, AnotherPortGetsEveryCall) {
  records(1, 100);
  ASSERT_GT(console_port_quick_calls(), 0u);
  static int shown = 0;
  static int polls = 0;
  shown = 0;
  polls = 0;
  static const UserPort counting = {
      [](const char*) {},
      [](const char*, va_list) { ++shown; },
      [](char) {},
      [](int*) {
        ++polls;
        return false;
      },
      [] { return true; },
      [](const char*) {},
  };
  set_user_port(&counting);
  records(101, 50);
  set_user_port(&console_user_port());
  EXPECT_EQ(shown, 50);
  EXPECT_EQ(polls, 50);
}

// Counts write nothing where the output is no terminal: a pipe or a file
// gets the same bytes as without them.
TEST_F(ConsolePortTest, CountsWriteNothingAwayFromATerminal) {
  for (uint64_t done = 0; done <= 100; ++done) {
    status_message("record #%08lu", (unsigned long)done);
    report_progress(done, 100, ProgressUnit::sectors);
    wait(60);
  }
  status_clear(0);
  console_port_print_summary("Read");
  EXPECT_EQ(output().find('\033'), std::string::npos) << output();
  EXPECT_EQ(output().find("Read"), std::string::npos) << output();
}

// The progress line as a terminal gets it: under the status text, reached
// with index and left with reverse index, so the cursor keeps its place.
class ConsoleProgressLineTest : public ConsolePortTest {
 protected:
  void SetUp() override {
    ConsolePortTest::SetUp();
    console_port_force_progress_line(60);
  }
  // The progress lines drawn, in order, without their control sequences.
  std::vector<std::string> lines() {
    std::vector<std::string> found;
    const std::string out = output();
    const std::string begin = "\033D\0337\r", end = "\033[J\0338\033M";
    for (size_t at = out.find(begin); at != std::string::npos; at = out.find(begin, at + 1)) {
      const size_t from = at + begin.size();
      const size_t to = out.find(end, from);
      if (to == std::string::npos) break;
      found.push_back(out.substr(from, to - from));
    }
    return found;
  }
  static constexpr const char* kErase = "\033D\033[2K\033M";
};

TEST_F(ConsoleProgressLineTest, ABarThatFitsTheWidthAtMostTenTimesASecond) {
  report_progress(0, 0, ProgressUnit::sectors);  // not known yet: no line
  EXPECT_EQ(output(), "");
  report_progress(0, 8192, ProgressUnit::sectors);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].rfind("[.", 0), 0u) << lines()[0];
  EXPECT_NE(lines()[0].find("]   0%"), std::string::npos) << lines()[0];

  // 20 sectors a second for 3 s, a count every 10 ms: 10 lines a second.
  uint64_t done = 0;
  for (int i = 0; i < 300; ++i) {
    wait(10);
    if (i % 5 == 4) ++done;
    report_progress(done, 8192, ProgressUnit::sectors);
  }
  const std::vector<std::string> drawn = lines();
  EXPECT_EQ(drawn.size(), 31u);
  // The bar keeps its width when the rate and the time left appear; no
  // line reaches the last column, which would wrap it.
  for (const std::string& l : drawn) {
    EXPECT_LE(l.size(), 59u) << l;
    EXPECT_EQ(l.find(']'), drawn.front().find(']')) << l;
  }
  const std::string& last = drawn.back();
  EXPECT_NE(last.find("]   0%  20.0 sectors/s  about 6 min 47 s left"), std::string::npos) << last;

  // Half way: half the bar.
  wait(100);
  report_progress(4096, 8192, ProgressUnit::sectors);
  const std::string half = lines().back();
  const size_t bar = half.find(']') - 1;
  EXPECT_EQ(std::count(half.begin(), half.end(), '#'), long(bar / 2)) << half;
  EXPECT_NE(half.find(" 50%"), std::string::npos) << half;
}

TEST_F(ConsoleProgressLineTest, ErasedBeforeClearsErrorsAndPlainOutputAndAtTheEnd) {
  status_message("record #%08lu", 1ul);
  report_progress(10, 100, ProgressUnit::sectors);
  const std::string drawn = output();
  error_message("read error at sector %d", 5);
  const std::string error = std::string(kErase) + "\n\r" + std::string(17, ' ') + "\rERROR: read error at sector 5\n";
  EXPECT_EQ(output().substr(drawn.size()), error);

  // The next count brings the line back (once its 100 ms are up).
  report_progress(11, 100, ProgressUnit::sectors);
  EXPECT_EQ(output().size(), drawn.size() + error.size());
  wait(100);
  report_progress(12, 100, ProgressUnit::sectors);
  EXPECT_EQ(lines().size(), 2u);
  std::string before = output();
  plain_output("remove memorycard and insert it again\n");
  EXPECT_EQ(output().substr(before.size()), std::string(kErase) + "remove memorycard and insert it again\n");

  // The count reaches its total: the finished state is drawn at once, then
  // the line goes, and the same count again brings nothing back.
  wait(100);
  report_progress(99, 100, ProgressUnit::sectors);
  before = output();
  report_progress(100, 100, ProgressUnit::sectors);
  const std::string end = output().substr(before.size());
  ASSERT_EQ(lines().back().rfind("[##########] 100%", 0), 0u) << lines().back();
  EXPECT_EQ(end.substr(end.size() - strlen(kErase)), kErase);
  EXPECT_EQ(end.find(kErase), end.size() - strlen(kErase)) << "drawn before it goes";
  before = output();
  wait(100);
  report_progress(100, 100, ProgressUnit::sectors);
  status_clear(0);
  EXPECT_EQ(output().substr(before.size()), "");

  // A step that ends early takes it away itself.
  report_progress(5, 100, ProgressUnit::bytes);
  before = output();
  hide_progress();
  EXPECT_EQ(output().substr(before.size()), kErase);
}

// While no count comes (a logger that pauses), the key polls of the wait
// redraw the line, with its rate falling.
TEST_F(ConsoleProgressLineTest, APauseRedrawsTheLineFromTheKeyPolls) {
  fake_keys_install("", false);
  uint64_t done = 0;
  for (int i = 0; i < 100; ++i) {
    wait(50);
    report_progress(++done, 1000, ProgressUnit::sectors);
  }
  const size_t drawn = lines().size();
  int code = 0;
  for (int i = 0; i < 30; ++i) {
    wait(100);
    key_poll(&code);
  }
  EXPECT_EQ(lines().size(), drawn + 30);
  EXPECT_NE(lines()[drawn - 1].find("20.0 sectors/s"), std::string::npos) << lines()[drawn - 1];
  // 3 s without a count out of the 5 s that the rate averages over.
  const std::string paused = lines().back();
  const size_t rate = paused.find(" sectors/s");
  ASSERT_NE(rate, std::string::npos) << paused;
  const double shown = std::stod(paused.substr(paused.rfind(' ', rate - 1)));
  EXPECT_GT(shown, 7.0) << paused;
  EXPECT_LT(shown, 10.0) << paused;
}

// A terminal too narrow for everything: whole texts go, the bar first,
// then the rate, the time left last of all; a resized terminal gets lines
// of its new width, with its bar sized afresh.
TEST_F(ConsoleProgressLineTest, NarrowTerminalsLoseWholeTexts) {
  // 20 sectors a second for 3 s out of 1000: 6 %, 47 s left.
  uint64_t done = 0;
  for (int i = 0; i < 300; ++i) {
    wait(10);
    if (i % 5 == 4) ++done;
    report_progress(done, 1000, ProgressUnit::sectors);
  }
  // Each case a regular expression of the whole line.
  struct Case {
    int width;
    const char* want;
  } cases[] = {
      {80, R"(\[#?\.{29,30}\]   6%  \d+\.\d sectors/s  about \d\d s left)"},
      {60, R"(\[\.{10}\]   6%  \d+\.\d sectors/s  about \d\d s left)"},
      {40, R"(  6%  \d+\.\d sectors/s  about \d\d s left)"},
      {30, R"(  6%  about \d\d s left)"},
      {12, R"(  6%)"},
      {3, R"(  )"},
  };
  for (const Case& c : cases) {
    console_port_force_progress_line(c.width);
    int code = 0;
    wait(100);
    key_poll(&code);  // redraws the line
    EXPECT_TRUE(std::regex_match(lines().back(), std::regex(c.want))) << c.width << ": " << lines().back();
  }
}

// At a terminal a status text never wraps, and the clear after it stays
// within the width too, also after the terminal became narrower.
TEST_F(ConsoleProgressLineTest, StatusTextsAreCutToTheWidth) {
  status_message("%s", "record #00000042 (12345 bytes) and more");
  console_port_force_progress_line(21);
  later();
  // Not inside a character of more than one byte.
  status_message("%s", "record #000000043 (\xC3\xA9t\xC3\xA9)");
  later();
  status_clear(0);
  EXPECT_EQ(output(), "record #00000042 (12345 bytes) and more\rrecord #000000043 (\r\r" + std::string(20, ' ') + "\r");
}

// The summary that a successful run leaves at a terminal; nothing without
// a count that reached its total.
TEST_F(ConsoleProgressLineTest, ASummaryOfTheFinishedCount) {
  console_port_print_summary("Read");
  EXPECT_EQ(output(), "");
  for (uint64_t done = 0; done <= 1000; done += 10) {
    report_progress(done, 1000, ProgressUnit::sectors);
    wait(500);
  }
  const std::string before = output();
  console_port_print_summary("Read");
  EXPECT_EQ(output().substr(before.size()), "Read 1000 sectors in 50.0 s (20.0 sectors/s)\n");
}

TEST(WaitForKey, IgnoresOtherKeysAndEndsWhenKeysRunOut) {
  struct Case {
    const char* keys;
    bool exhausted_at_end;
    const char* accepted;
    int fallback;
    int want;
  } cases[] = {
      {"ab\x1b\r", true, "\r\x1b", 27, 27},
      {"x\rq", true, "\r\x1b", 27, 13},
      {"zy", true, "YN\x1b", 'N', 'Y'},  // letters compare upper-cased
      {"zzz", true, "\r\x1b", 27, 27},   // end of input: the fallback
      {"", true, "YN", 'N', 'N'},
      // ESC at a question that does not take it: every later poll is ESC,
      // and the question ends with its fallback.
      {"\x1by", true, "YN", 'N', 'N'},
  };
  FakeClockScope clock;
  set_user_port(&console_user_port());
  for (const Case& c : cases) {
    console_port_reset();  // each case is an operation of its own
    fake_keys_install(c.keys, c.exhausted_at_end);
    EXPECT_EQ(wait_for_key(c.accepted, c.fallback), c.want) << c.keys;
  }
  set_user_port(nullptr);
  fake_keys_remove();
}

}  // namespace
