// qx-records' entry on a file that is cut while the command reads it: the
// output stream cuts the file at its first write, while the index is
// still being built.
#include "recordfile/records_main.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/record_file_testing.h"
#include "tests/support/temp_dir.h"

namespace recordfile {
namespace {

struct CuttingOutput {
  std::string path;  // cut to a tenth at the first write
  bool cut = false;
  std::string text;
};

ssize_t cutting_write(void* cookie, const char* data, size_t size) {
  auto* output = static_cast<CuttingOutput*>(cookie);
  if (!output->cut) {
    output->cut = true;
    EXPECT_EQ(truncate(output->path.c_str(), 1 << 20), 0);
  }
  output->text.append(data, size);
  return ssize_t(size);
}

TEST(RecordsMain, VerifyOnAFileCutWhileItIsReadEndsWithTwo) {
  // Every record's counter jumps: a line of verify output each, so that the
  // output is written (and the file cut) long before the index ends.
  std::string file = binary_file({});
  file.resize(file.size() - 10);  // without its end record
  for (uint32_t i = 0; i < 200000; ++i) file += binary_record(3 + 2 * i, kRecordData, std::string(200, 'd'));
  TempDir dir;
  CuttingOutput output;
  output.path = dir.file("shrinking.dat");
  write_file(output.path, file);
  FILE* out = fopencookie(&output, "w", {nullptr, cutting_write, nullptr, nullptr});
  ASSERT_NE(out, nullptr);
  char* err_text = nullptr;
  size_t err_size = 0;
  FILE* err = open_memstream(&err_text, &err_size);
  std::vector<std::string> args = {"qx-records", "verify", output.path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = records_main(int(args.size()), argv.data(), out, err);
  fclose(out);
  fclose(err);
  const std::string errors(err_text, err_size);
  free(err_text);
  EXPECT_TRUE(output.cut);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(errors, "qx-records: " + output.path + " was cut while it was read\n");
  EXPECT_EQ(output.text.find("was cut"), std::string::npos);  // standard output lists the file's faults only
}

}  // namespace
}  // namespace recordfile
