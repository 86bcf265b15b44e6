// A program for the process launcher's test: writes the arguments it was
// given, each followed by a NUL byte, to the file that
// QX_TEST_ARGUMENTS_FILE names. The file appears complete or not at all.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("QX_TEST_ARGUMENTS_FILE");
  if (!target) return 2;
  const std::string partial = std::string(target) + ".partial";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, out);
  if (std::fclose(out) != 0) return 1;
  return std::rename(partial.c_str(), target) == 0 ? 0 : 1;
}
