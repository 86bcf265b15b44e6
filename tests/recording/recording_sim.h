// For tests: qx-logger-sim in recording mode as a separate process, on a
// pseudo-terminal reachable as <folder>/com1, its standard error in
// <folder>/sim.err. stop() ends it as a user would (SIGTERM) and returns its
// exit status; the destructor stops it too.
#pragma once

#include <string>
#include <vector>

#include "tests/link/logger_sim_process.h"
#include "tests/support/background_program.h"
#include "tests/support/temp_dir.h"

class RecordingSim {
 public:
  RecordingSim(const std::string& folder, const std::string& image, std::vector<std::string> extra = {})
      : link_(folder + "/com1"), err_(folder + "/sim.err") {
    ChildStreams streams;
    streams.error_file = err_;
    start_logger_sim(process_, image, link_, "--record", extra, streams);
  }

  bool running() { return process_.running() && file_exists(link_); }
  const std::string& link() const { return link_; }
  const std::string& err_path() const { return err_; }

  // Exit status, or -1 when it did not end by itself after SIGTERM.
  int stop() { return process_.stop(); }

 private:
  std::string link_;
  std::string err_;
  BackgroundProgram process_;
};
