// qx-kor-sim: an emulator of the KOR PC Card driver for tests.
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/kordriver/kor_sim.h"
#include "sim/kordriver/kor_sim_options.h"
#include "sim/kordriver/kor_sim_server.h"

int main(int argc, char** argv) {
  // Help is looked for before any parsing, so it works beside a faulty option too.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kKorSimUsage, stdout);
      return 0;
    }
  }
  KorSim sim;
  std::string error;
  // Opening needs the parsed configuration; the first step to fail leaves its message in `error`.
  if (!kor_sim_parse(argc, argv, &sim.config, &error) || !kor_sim_open(&sim, &error)) {
    std::fprintf(stderr, "qx-kor-sim: %s\n%s", error.c_str(), kKorSimUsage);
    // Also reached when parsing failed and kor_sim_open never ran.
    kor_sim_close(&sim);
    return 2;
  }
  int status = kor_sim_serve(&sim);
  kor_sim_close(&sim);
  return status;
}
