// Starts the UDisks2 stand-in (udisks_stand_in.py, under python-dbusmock)
// on a test's own system bus, and adds and removes its card readers.
//
//   SystemBus bus;
//   ASSERT_TRUE(bus.start()) << bus.error();
//   UDisksStandIn udisks;
//   ASSERT_TRUE(udisks.start(bus)) << udisks.error();
//   ASSERT_TRUE(udisks.add_reader("r1", "/dev/loop3", dir + "/usb-Generic_SD_MMC_Reader-0:0"));
#pragma once

#include <string>

#include "tests/support/background_program.h"
#include "tests/support/run_program.h"
#include "tests/support/system_bus.h"

class UDisksStandIn {
 public:
  // False, with error() set, when it does not answer within 10 s.
  bool start(const SystemBus& bus) {
    address_ = bus.address();
    ProgramStart start;
    start.args = {"/usr/bin/python3", "-m",         "dbusmock",
                  "--system",         "--template", source_path("sim/udisks/udisks_stand_in.py")};
    start.env = {{"DBUS_SYSTEM_BUS_ADDRESS", address_}};
    if (!process_.start(start)) {
      error_ = "python3 -m dbusmock does not start (the Debian package python3-dbusmock)";
      return false;
    }
    if (!process_.wait_until([this] { return call("RemoveReader", {"string:none"}); }, 10000)) {
      error_ = "the UDisks2 stand-in does not answer: " + process_.error_output();
      return false;
    }
    return true;
  }
  void stop() { process_.stop(2000); }
  const std::string& error() const { return error_; }

  // A USB card reader with a card, whose disk is `device` and whose stable
  // name is `by_id`; `options` as udisks_stand_in.py says ("Removable=0",
  // "MountPoint=/media/user/CARD", "Refuse=1", ";" between them).
  bool add_reader(const std::string& name, const std::string& device, const std::string& by_id,
                  const std::string& options = "") {
    return call("AddReader", {"string:" + name, "string:" + device, "string:" + by_id, "string:" + options});
  }
  bool remove_reader(const std::string& name) { return call("RemoveReader", {"string:" + name}); }
  bool set_media(const std::string& name, bool available) {
    return call("SetMedia", {"string:" + name, std::string("boolean:") + (available ? "true" : "false")});
  }

 private:
  bool call(const std::string& method, const std::vector<std::string>& args) {
    ProgramRun run;
    run.args = {"/usr/bin/dbus-send",
                "--system",
                "--print-reply",
                "--dest=org.freedesktop.UDisks2",
                "/org/freedesktop/UDisks2",
                "org.quorvex.UDisksStandIn." + method};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = {{"DBUS_SYSTEM_BUS_ADDRESS", address_}};
    run.stdin_null = true;
    run.timeout_ms = 10000;
    const ProgramResult result = run_program(run);
    if (result.exit_code != 0) error_ = result.err;
    return result.exit_code == 0;
  }

  std::string address_;
  std::string error_;
  BackgroundProgram process_;
};
