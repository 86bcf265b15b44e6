// harvest_main called in-process several times, as the desktop front end
// calls it, with its own user port installed.
#include "harvest/harvest_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "harvest/harvest_testing.h"
#include "runtime/entry_call_testing.h"

namespace {

using harvest_testing::TestCard;
using harvest_testing::TestPort;

// Threads of this process: the reading's I/O thread ends with the reading.
long thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return long(std::distance(begin(tasks), end(tasks)));
}

int call(std::vector<std::string> args) { return call_entry(harvest_main, std::move(args)); }

TEST(HarvestMain, RunsRepeatedlyInOneProcessThroughTheInstalledPort) {
  TestCard card(40);
  card.records(2, 2, {{0x40, harvest_testing::bytes_of(4)}});
  card.save();
  std::string log = card.dir + "/run.log";
  TestPort port;

  EXPECT_EQ(call({"QXPANEL=1", "-h"}), 0);
  EXPECT_EQ(port.plain.rfind("HARVEST V2.30 ", 0), 0u);
  EXPECT_NE(port.plain.find("OPTIONS:\n"), std::string::npos);

  // A quiet flag left on by an earlier operation does not silence this one.
  const long threads = thread_count();
  set_quiet(true);
  EXPECT_EQ(call({"QXPANEL=1", "driver=" + card.path, "logfile=" + log, "prompt=0", "slot=0",
                  "recordoutput=" + card.dir + "/records.dat", "commentoutput=" + card.dir + "/comment.txt"}),
            0);
  EXPECT_TRUE(port.errors.empty()) << port.errors[0];
  EXPECT_FALSE(log_is_open());
  EXPECT_EQ(card_capacity(), 0u) << "the card stays open after the entry returned";
  EXPECT_EQ(thread_count(), threads) << "a thread outlived the operation";
  std::string first_log = read_file(log);
  EXPECT_NE(first_log.find(" open logfile\n"), std::string::npos);
  EXPECT_NE(first_log.find(" HARVEST V2.30\n"), std::string::npos);
  EXPECT_EQ(first_log.substr(first_log.size() - 14), "close logfile\n");

  // The next operation gets none of the earlier values: no log, default
  // record output, and its failure reaches the port.
  EXPECT_EQ(call({"QXPANEL=1", "driver=" + card.dir + "/missing.img"}), 1);
  EXPECT_EQ(read_file(log), first_log);
  ASSERT_GE(port.errors.size(), 2u);
  EXPECT_EQ(port.errors[port.errors.size() - 2], "opening PC Card on " + card.dir + "/missing.img");
  EXPECT_STREQ(tool_options().recordoutput, "harvest.dat");
  EXPECT_STREQ(tool_options().logfile, "");

  // Option errors end the call before the log is opened.
  port.errors.clear();
  EXPECT_EQ(call({"QXPANEL=1", "logfile=" + log, "comment=x"}), 1);
  EXPECT_EQ(port.errors, std::vector<std::string>{"comment=x"});
  EXPECT_EQ(read_file(log), first_log);
}

}  // namespace
