// Test support: the PC Card drivers that the General dialog finds. A
// registry export file (QX_REGISTRY) lists the installed drivers and one
// driver emulator (qx-kor-sim) per driver serves its device, with the
// sockets in a private folder (QX_KOR_DIR). Until install() is called no
// driver is installed.
#pragma once

#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

#include "sim/kordriver/kor_sim_process_testing.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

class KorDrivers {
 public:
  KorDrivers() {
    qputenv("QX_REGISTRY", registry_.c_str());
    qputenv("QX_KOR_DIR", dir_.path().c_str());
    writeRegistry();
  }
  ~KorDrivers() {
    qunsetenv("QX_REGISTRY");
    qunsetenv("QX_KOR_DIR");
  }
  KorDrivers(const KorDrivers&) = delete;
  KorDrivers& operator=(const KorDrivers&) = delete;

  // Installs the driver whose service and device are named `device` and
  // serves it with `sockets` sockets (empty) and `extra` emulator options.
  // False, with the emulator's complaint in error(), when it did not start.
  bool install(const std::string& device, int sockets, std::vector<std::string> extra = {}) {
    installed_.push_back(device);
    writeRegistry();
    std::vector<std::string> args = {"--dir", dir_.path(), "--device", device, "--slots", std::to_string(sockets)};
    args.insert(args.end(), extra.begin(), extra.end());
    drivers_.push_back(std::make_unique<KorSimProcess>());
    if (drivers_.back()->start(program_path("qx-kor-sim"), args)) return true;
    error_ = drivers_.back()->error();
    return false;
  }
  const std::string& error() const { return error_; }
  // Sends `sig` to every driver's emulator.
  void signal(int sig) {
    for (const std::unique_ptr<KorSimProcess>& driver : drivers_) driver->send_signal(sig);
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  void writeRegistry() {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs]\n";
    for (const std::string& device : installed_)
      text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\" + device + "]\n\"Service\"=\"" + device + "\"\n";
    write_file(registry_, text);
  }

  TempDir dir_;
  std::string registry_ = dir_.file("registry.reg");
  std::vector<std::string> installed_;
  std::vector<std::unique_ptr<KorSimProcess>> drivers_;
  std::string error_;
};
