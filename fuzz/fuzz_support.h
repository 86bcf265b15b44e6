// Pieces shared by the fuzz targets: a private working folder, and an input
// cut into pieces.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_support {

// A fresh folder under TMPDIR (or /tmp) where a target keeps its files.
// libFuzzer names its inputs relative to the folder it was started in, so a
// target enters the work folder only for the length of one run (WorkFolder).
inline std::string make_work_folder(const char* tag) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qx_" + tag + "_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    perror("fuzz work folder");
    abort();
  }
  static std::string made;
  made = buffer.data();
  // Removed at a normal end; a folder that a finding left stays for a look.
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return made;
}

// Makes `folder` the current folder and goes back on destruction.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& folder) : back_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (back_ < 0 || chdir(folder.c_str()) != 0) {
      perror("entering the fuzz work folder");
      abort();
    }
  }
  ~WorkFolder() {
    if (fchdir(back_) != 0) abort();
    close(back_);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

 private:
  int back_;
};

// Splits `data` at every `separator` byte; at most `max_pieces` pieces, the
// last one keeping the rest.
inline std::vector<std::string> split_pieces(const uint8_t* data, size_t size, uint8_t separator, size_t max_pieces) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == separator && pieces.size() < max_pieces) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(char(data[i]));
    }
  }
  return pieces;
}

inline void write_whole_file(const char* path, const std::string& bytes) {
  FILE* file = fopen(path, "wb");
  if (!file) {
    perror(path);
    abort();
  }
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// The lowest free descriptor: a call that leaves a descriptor open moves it.
inline int lowest_free_descriptor() {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd;
}

// Ends the run as a finding with a message (libFuzzer keeps the input).
[[noreturn]] inline void finding(const char* what) {
  fprintf(stderr, "FINDING: %s\n", what);
  abort();
}

}  // namespace fuzz_support
