#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardaccess/block_device.h"
#include "cardaccess/block_device_fake.h"
#include "cardaccess/card_access.h"
#include "cardaccess/card_access_testing.h"
#include "cardaccess/permission_problem.h"
#include "cardaccess/udisks_open.h"
#include "cardaccess/udisks_service_fake.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "tests/support/loop_device.h"
#include "tests/support/unprivileged_user.h"

namespace {

const std::string kAdvice = kCardPermissionAdvice;

// Refusals of the service and disagreements with our own checks, each with
// the messages the user gets and whether the disk was asked to be opened.
TEST(UDisksOpen, RefusalsSayWhatWasTriedAndWhatToDo) {
  struct Case {
    const char* name;
    void (*arrange)();
    std::vector<std::string> messages;
    bool opened;
    bool permission_problem;
  };
  const Case cases[] = {
      {"no system bus",
       [] {
         fake_udisks().describe_status = UDisksStatus::kNoBus;
         fake_udisks().reason = "No such file or directory";
       },
       {"ERROR: no permission to open /dev/fake-sdq, and no system bus to ask UDisks2 (No such file or directory)",
        "ERROR: " + kAdvice},
       false,
       true},
      {"no service",
       [] { fake_udisks().describe_status = UDisksStatus::kNoService; },
       {"ERROR: no permission to open /dev/fake-sdq, and no UDisks2 service on the system bus", "ERROR: " + kAdvice},
       false,
       true},
      {"refused",
       [] {
         fake_udisks().open_status = UDisksStatus::kRefused;
         fake_udisks().reason = "Not authorized to perform operation";
       },
       {"ERROR: no permission to open /dev/fake-sdq, and UDisks2 refused to open it: Not authorized to perform "
        "operation",
        "ERROR: " + kAdvice},
       true,
       true},
      {"fixed disk",
       [] { fake_udisks().removable = false; },
       {"ERROR: UDisks2 reports /dev/fake-sdq as not removable"},
       false,
       false},
      {"no medium", [] { fake_udisks().media = false; }, {"ERROR: no media in device"}, false, false},
      {"mounted",
       [] {
         fake_udisks().mounted = "/dev/fake-sdq1";
         fake_udisks().mount_point = "/media/user/CARD";
       },
       {"ERROR: /dev/fake-sdq1 is mounted on /media/user/CARD"},
       false,
       false},
  };
  ScratchDir dir;
  const std::string log_path = dir.file("run.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUDisksScope udisks;
    c.arrange();
    {
      OperationScope operation;
      ASSERT_TRUE(log_open(log_path.c_str()));
      EXPECT_EQ(udisks_open_disk(kFakeDiskPath, kFakeDiskNumber, CardUse::read_write), -1);
      EXPECT_EQ(card_permission_problem(),
                c.permission_problem ? c.messages[0].substr(7) + "\n" + kAdvice : std::string());
    }
    EXPECT_EQ(fake_udisks().described.minor, kFakeDiskNumber.minor);
    EXPECT_EQ(fake_udisks().opened_object, c.opened ? kFakeUDisksObject : "");
    std::vector<std::string> expected = {"open logfile"};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    expected.push_back("close logfile");
    EXPECT_EQ(log_messages(log_path), expected);
    unlink(log_path.c_str());
  }
  OperationScope next;
  EXPECT_STREQ(card_permission_problem(), "");  // the next operation starts without one
}

bool always_removable(DeviceNumber) { return true; }

// Runs `body` in a child process as the user nobody and gives its exit
// status (the child's own numbers say which step failed).
int as_nobody(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kUnprivilegedGid, kUnprivilegedGid, kUnprivilegedGid) != 0 ||
        setresuid(kUnprivilegedUid, kUnprivilegedUid, kUnprivilegedUid) != 0) {
      _exit(90);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// A loop device that only root may open, playing a card reader: a user
// who may not open it gets it from the service, checked as if opened
// directly.
class UDisksLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(dir.path().c_str(), 0777);  // the child writes its log here
    write_pattern_image(image, 4096 * 512);
    loop = std::make_unique<LoopDevice>(image, false);
    ASSERT_TRUE(loop->attached()) << loop->problem();
    ASSERT_EQ(chmod(loop->path().c_str(), 0600), 0);
    reader = system_block_device();
    reader.is_removable = always_removable;
    set_block_device(&reader);
  }
  void TearDown() override {
    set_block_device(nullptr);
    if (fake_udisks().descriptor >= 0) close(fake_udisks().descriptor);
  }

  // Opens the card as nobody and reads sector 9; 0 when that gave the
  // pattern, else the step that failed.
  int read_as_nobody(CardUse use = CardUse::read_write) {
    return as_nobody([this, use] {
      OperationScope operation;
      log_open(log_path.c_str());
      set_driver(loop->path());
      if (!card_open(use)) return 1;
      if (fake_udisks().opened_use != use) return 5;
      if (card_capacity() != 4096) return 2;
      uint8_t sector[512];
      if (!sector_read(sector, 9)) return 3;
      return std::vector<uint8_t>(sector, sector + 512) == pattern_sector(9) ? 0 : 4;
    });
  }

  ScratchDir dir;
  std::string image = dir.file("card.img");
  std::string log_path = dir.file("run.log");
  std::unique_ptr<LoopDevice> loop;
  BlockDevice reader;
  FakeUDisksScope udisks;
};

TEST_F(UDisksLoop, UserWhoMayNotOpenTheDiskGetsItFromTheService) {
  fake_udisks().descriptor = open(loop->path().c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  ASSERT_GE(fake_udisks().descriptor, 0);
  EXPECT_EQ(read_as_nobody(), 0);
  EXPECT_EQ(fake_udisks().opened_object, "");  // the child asked, not we
  EXPECT_THAT(log_messages(log_path), ::testing::Contains("open card driver " + loop->path()));
}

TEST_F(UDisksLoop, DescriptorsThatAreNotTheDiskAreRefused) {
  struct Case {
    const char* name;
    std::function<int()> open_it;
  };
  const std::string other = dir.file("other.img");
  write_pattern_image(other, 4096 * 512);
  const Case cases[] = {
      {"a plain file", [&] { return open(other.c_str(), O_RDWR | O_SYNC); }},
      {"without synchronous writes", [&] { return open(loop->path().c_str(), O_RDWR); }},
      {"read only", [&] { return open(loop->path().c_str(), O_RDONLY | O_SYNC); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_udisks().descriptor = c.open_it();
    ASSERT_GE(fake_udisks().descriptor, 0);
    EXPECT_EQ(read_as_nobody(), 1);
    close(fake_udisks().descriptor);
    fake_udisks().descriptor = -1;
  }
}

// A reading asks the service for reading alone, and takes nothing else:
// a descriptor that could write the card is refused.
TEST_F(UDisksLoop, ReadingAsksForReadingAlone) {
  fake_udisks().descriptor = open(loop->path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fake_udisks().descriptor, 0);
  EXPECT_EQ(read_as_nobody(CardUse::read_only), 0);
  close(fake_udisks().descriptor);
  fake_udisks().descriptor = open(loop->path().c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  ASSERT_GE(fake_udisks().descriptor, 0);
  EXPECT_EQ(read_as_nobody(CardUse::read_only), 1);
}

// Root opens the disk itself; the service is not asked.
TEST_F(UDisksLoop, RootOpensTheDiskItself) {
  fake_udisks().describe_status = UDisksStatus::kNoService;
  OperationScope operation;
  set_driver(loop->path());
  ASSERT_TRUE(card_open());
  EXPECT_EQ(fake_udisks().describes, 0);
}

}  // namespace
