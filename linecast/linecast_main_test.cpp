// linecast's automatic mode in the process, on the fake serial device: its
// progress in lines reaches exactly the pieces it sends.
#include "linecast/linecast_main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cardaccess/serial_fake.h"
#include "runtime/entry_call_testing.h"
#include "runtime/user_port_fake.h"
#include "tests/support/temp_dir.h"

namespace {

int run_linecast(const std::string& file) { return call_entry(linecast_main, {"linecast", file}); }

class LinecastMain : public testing::Test {
 protected:
  void SetUp() override {
    reset_fake_serial();
    set_serial_device(&fake_serial_device());
    setenv("QX_LINEDELAY", "0", 1);
  }
  void TearDown() override {
    set_serial_device(nullptr);
    unsetenv("QX_LINEDELAY");
  }
  FakeUserPort port_;
  TempDir dir_;
};

TEST_F(LinecastMain, CountsTheLinesSentToTheirTotal) {
  // Three lines and one of 600 characters, which goes as two pieces.
  write_file(dir_.file("demo.txt"), "one\ntwo\n" + std::string(600, 'x') + "\nthree\n");
  EXPECT_EQ(run_linecast(dir_.file("demo.txt")), 0);
  std::vector<uint64_t> done;
  for (const FakeUserPort::Progress& p : port_.progress) {
    EXPECT_EQ(p.total, 5u);
    EXPECT_EQ(p.unit, ProgressUnit::lines);
    done.push_back(p.done);
  }
  EXPECT_EQ(done, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
  // The echoes went through the port, as the console shows them.
  EXPECT_EQ(port_.plain.substr(port_.plain.find('\n') + 1, 10), "one \ntwo \n") << port_.plain;
}

TEST_F(LinecastMain, AFileThatCannotBeReadTwiceHasNoCount) {
  const std::string fifo = dir_.file("lines.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    FILE* f = fopen(fifo.c_str(), "w");
    if (f) {
      fputs("a\nb\n", f);
      fclose(f);
    }
    _exit(0);
  }
  EXPECT_EQ(run_linecast(fifo), 0);
  waitpid(writer, nullptr, 0);
  EXPECT_TRUE(port_.progress.empty());
  EXPECT_EQ(port_.plain.substr(port_.plain.find('\n') + 1), "a \nb \n");
}

}  // namespace
