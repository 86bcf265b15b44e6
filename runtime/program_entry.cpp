// Banner, help and version checks shared by the console programs' entries.
#include "runtime/program_entry.h"

#include <cstring>
#include <strings.h>

#include "runtime/user_port.h"

const char kBannerNotice[] = "(c) Quorvex";

bool help_requested(int argc, char** argv) {
  static const char* const kHelpWords[] = {"help", "/?", "-?", "/h", "-h", "--help"};
  for (int i = 1; i < argc && argv[i]; ++i) {
    for (const char* word : kHelpWords) {
      if (strcasecmp(argv[i], word) == 0) return true;
    }
  }
  return false;
}

bool version_requested(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i]; ++i) {
    if (strcmp(argv[i], "--version") == 0) return true;
  }
  return false;
}

void print_banner(const char* name, unsigned major, unsigned minor) {
  plain_output("%s V%X.%02X %s\n", name, major, minor, kBannerNotice);
}
