// qx-records' text outputs whatever bytes an instrument sent and whatever
// the user's locale is: valid UTF-8 by default, Latin-1 or the bytes as
// recorded when asked, numbers read the same with a decimal comma in the
// locale.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/record_file_testing.h"
#include "tests/support/decimal_comma_locale.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using recordfile::binary_file;

ProgramResult run(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env = {}) {
  ProgramRun r;
  r.args.push_back(program_path("qx-records"));
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.env = std::move(env);
  r.stdin_null = true;
  r.timeout_ms = 30000;
  return run_program(r);
}

// A DATA line with a UTF-8 "ü", a Latin-1 "é" and a UTF-8 "€" cut between
// two records.
const std::string kFile = binary_file({{kRecordData,
                                        "Stations\xC3\xBC"
                                        "berwachung caf\xE9 5\xE2\x82"},
                                       {kRecordData, "\xAC\r\n"}},
                                      "# options\n", "Kommentar \xC3\xA4\xE4");

TEST(RecordsText, OutputIsValidUtf8UnlessRawIsAsked) {
  TempDir dir;
  write_file(dir.file("rec.dat"), kFile);
  const std::string utf8 =
      "Stations\xC3\xBC"
      "berwachung caf\xC3\xA9 5\xE2\x82\xAC";
  const std::string latin1 =
      "Stations\xC3\x83\xC2\xBC"
      "berwachung caf\xC3\xA9 5\xC3\xA2\xC2\x82\xC2\xAC";
  const std::string raw =
      "Stations\xC3\xBC"
      "berwachung caf\xE9 5\xE2\x82\xAC";
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  const Case cases[] = {
      {{}, utf8}, {{"--encoding", "utf8"}, utf8}, {{"--encoding", "latin1"}, latin1}, {{"--encoding", "raw"}, raw}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"lines", dir.file("rec.dat")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult lines = run(args);
    EXPECT_EQ(lines.exit_code, 0) << lines.err;
    EXPECT_EQ(lines.out, c.line + "\n");
    args[0] = "csv";
    const ProgramResult csv = run(args);
    EXPECT_NE(csv.out.find(",Stations"), std::string::npos);
    // Each record's data is a field of its own: the "€" cut between two
    // records is no valid sequence in either.
    if (c.options.empty()) {
      EXPECT_NE(csv.out.find("caf\xC3\xA9 5\xC3\xA2\xC2\x82\r\n"), std::string::npos) << csv.out;
    }
  }
  EXPECT_EQ(run({"lines", "--encoding", "utf-8", dir.file("rec.dat")}).exit_code, 2);

  // JSON: the comment's text and the file's name by the same rule.
  const std::string name = dir.file("caf\xC3\xA9.dat");
  write_file(name, kFile);
  const ProgramResult info = run({"info", "--json", name});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  const nlohmann::json o = nlohmann::json::parse(info.out);
  EXPECT_EQ(o["file"], name);
  EXPECT_EQ(o["comment"]["text"], "Kommentar \xC3\xA4\xC3\xA4");
  const ProgramResult text = run({"info", name});
  EXPECT_NE(text.out.find("    Kommentar \xC3\xA4\xC3\xA4\n"), std::string::npos) << text.out;
}

TEST(RecordsText, FieldReadsNumbersAlikeInADecimalCommaLocale) {
  std::string error;
  const auto env = decimal_comma_environment(&error);
  ASSERT_FALSE(env.empty()) << error;
  TempDir dir;
  write_file(dir.file("rec.dat"), binary_file({{kRecordData,
                                                "00:00:00.100,21.03,101325.0,0.0001200,OK\r\n"
                                                "00:00:00.200;21,4;1e400;nan;OK\r\n"}}));
  const ProgramResult point = run({"field", dir.file("rec.dat"), "--column", "2"}, env);
  EXPECT_EQ(point.exit_code, 0);
  EXPECT_EQ(point.out, "21.03\n");
  const ProgramResult comma =
      run({"field", dir.file("rec.dat"), "--column", "2", "--delimiter", ";", "--decimal-comma"}, env);
  EXPECT_EQ(comma.out, "21,4\n");
  // Beyond a double, and nan: skipped, as the plot skips them.
  const ProgramResult special = run({"field", dir.file("rec.dat"), "--column", "3", "--delimiter", ";"}, env);
  EXPECT_EQ(special.out, "");
  EXPECT_EQ(special.err, "qx-records: 2 of 2 lines skipped: the field is missing or not a number\n");
}

}  // namespace
