// The driver list over a registry export file, with emulated drivers
// serving the devices it finds.
#include "cardaccess/driver_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cardaccess/card_access_testing.h"
#include "sim/kordriver/kor_sim_process_testing.h"
#include "tests/support/run_program.h"

namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n\n";
// In capitals, while the code opens "Software\\KOR Labs": the lookup has to ignore case.
constexpr char kCompany[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs]\n";

// Points the registry and the device folder at a scratch directory through environment variables,
// so the list sees just what a test writes and serves. TearDown unsets them so that they don't
// reach later tests.
class DriverList : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QX_REGISTRY", registry.c_str(), 1);
    setenv("QX_KOR_DIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QX_REGISTRY");
    unsetenv("QX_KOR_DIR");
  }
  // Replaces the whole file on each call, so a test with several cases starts each from a fresh
  // registry.
  void write_registry(const std::string& text) { std::ofstream(registry) << kHeader << text; }
  void serve(const std::string& device, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--dir", dir.path(), "--device", device});
    drivers.push_back(std::make_unique<KorSimProcess>());
    ASSERT_TRUE(drivers.back()->start(program_path("qx-kor-sim"), args)) << drivers.back()->error();
  }

  // The defaulted comparison lets EXPECT_EQ check whole lists, order and indexes included.
  struct Listed {
    std::string device;
    std::string driver_name;  // from the driver information
    uint32_t next_index;
    bool operator==(const Listed&) const = default;
  };
  std::vector<Listed> list() {
    std::vector<Listed> listed;
    DriverListEntry entry;
    // Uncleared, registry_index would be 0x5A5A5A5A and the search would begin far past the last
    // subkey.
    std::memset(&entry, 0x5A, sizeof entry);  // first must clear it
    // The limit of 10 ends the loop even if the index should stop advancing.
    for (bool more = driver_list_first(&entry); more && listed.size() < 10; more = driver_list_next(&entry)) {
      KorDriverInfo info;
      kor_decode_driver_info(entry.driver_info, &info);
      listed.push_back({entry.device_name, info.driver_name, entry.registry_index});
    }
    return listed;
  }

  // Declared first because `registry` is built from it, and so that it is destroyed last, after
  // the drivers that use the folder.
  ScratchDir dir;
  std::string registry = dir.file("registry.reg");
  std::vector<std::unique_ptr<KorSimProcess>> drivers;
};

TEST_F(DriverList, OnlyAKnownSubkeyWithoutServiceValueYieldsADevice) {
  // Other has no Service value and no known name: no candidate at all.
  struct Case {
    std::string extra_keys;
    std::string device;  // the socket the candidate is looked for at
    std::string listed;
  };
  // The same subkey twice: without a Parameters key the service name is the device name, with one
  // DevName replaces it.
  const Case cases[] = {
      {"", "pellix97", "Pellix97"},
      {"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Pellix97\\Parameters]\n\"DevName\"=\"PellixNT\"\n",
       "pellixnt", "PellixNT"},
  };
  for (const Case& c : cases) {
    write_registry(std::string(kCompany) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Other]\n" +
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Pellix97]\n" + c.extra_keys);
    serve(c.device, {"--driver-name", "PX"});
    serve("other");  // never asked: Other names no device
    // Other is subkey 0 and Pellix97 subkey 1, so the index after the hit is 2.
    EXPECT_EQ(list(), (std::vector<Listed>{{c.listed, "PX", 2}})) << c.device;
    // Ends this case's drivers before the next one serves "other" again.
    drivers.clear();
  }
}

TEST_F(DriverList, ServiceNamesComeFromTheValueOrTheKnownSubkeyNames) {
  write_registry(std::string(kCompany) +
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\tavpc32]\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\FlexDisk Win95 (2.1)]\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Pellix97]\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Custom]\n"
                 "\"Service\"=\"MySvc\"\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Overlong]\n"
                 "\"Service\"=\"ServiceNameOf16ch\"\n"
                 "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\MySvc\\Parameters]\n"
                 "\"DevName\"=\"DeviceNameOf16ch\"\n");
  serve("tavpc", {"--driver-name", "TAV"});
  serve("fd95", {"--driver-name", "FD", "--fail", "info=0xE0000102"});
  // Pellix97 is installed but its device does not open: skipped.
  serve("mysvc", {"--driver-name", "MY"});  // DevName too long for its buffer: the service name stays
  // The indexes show what was passed over: tavpc32 is subkey 0, FlexDisk 1, Pellix97 2 and Custom
  // 3, so MySvc leaves 4. FD95 opens but refuses the information request, hence its empty driver
  // name. Overlong, subkey 4, adds nothing: its Service value does not fit 16 bytes and its own
  // name is not a known one.
  EXPECT_EQ(list(), (std::vector<Listed>{{"TAVPC", "TAV", 1}, {"FD95", "", 2}, {"MySvc", "MY", 4}}));
}

TEST_F(DriverList, NoCompanyKeyOrNoRegistryListsNothing) {
  DriverListEntry entry;
  // No registry file has been written yet at this point.
  EXPECT_FALSE(driver_list_first(&entry));
  write_registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other Labs\\Pellix97]\n");
  // The device is there to be opened, so an empty list can only come from the missing company key.
  serve("pellix97");
  EXPECT_FALSE(driver_list_first(&entry));
}

}  // namespace
