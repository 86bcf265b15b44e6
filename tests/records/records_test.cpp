// qx-records as a script uses it, on record files that harvest writes from
// a card made by the card writer: the overview's numbers against what the
// writer recorded, verify on whole and damaged files, CSV, the stream's
// lines and a field of them, and input that is no good.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;

// The overview test looks for this count again as "cardsize=400" in the options text that harvest
// writes, so the two have to change together.
constexpr uint32_t kSectors = 400;
// The line break matters: the text form of info is expected to indent each comment line by four
// spaces, which a one-line comment would not show.
const std::string kComment = "Line 1 of the comment\nLine 2";

// A session: its logger version, then lines, then CTRL errors.
struct SessionPlan {
  // Major number in the high four bits, minor in the low four: 0x23 reads as 2.3 and 0x31 as 3.1.
  uint8_t version;
  int lines;
  std::vector<uint8_t> errors;
};
const SessionPlan kSessions[] = {{0x23, 120, {5}}, {0x24, 80, {7, 9}}, {0x31, 150, {}}};
// DATA record lengths, in turn: the logger cuts by time, not by line; 500
// and 499 make records that cross a sector.
const size_t kLengths[] = {1, 37, 500, 13, 499, 250, 2, 64};

// Three comma-separated columns, where the third is three times the second with ".5" added:
// line_text(1, 79) is "s1,79,237.5". The session prefix and the index make every line unique, so a
// search for one whole line can hit just once.
std::string line_text(int session, int i) {
  return "s" + std::to_string(session) + "," + std::to_string(i) + "," + std::to_string(i * 3) + ".5";
}

// Runs qx-records with null standard input and a limit of 30 seconds. The test that feeds data
// through standard input therefore builds its own ProgramRun.
ProgramResult run(const std::vector<std::string>& args) {
  ProgramRun r;
  r.args.push_back(program_path("qx-records"));
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.stdin_null = true;
  r.timeout_ms = 30000;
  return run_program(r);
}

// The card and the three harvested files are made once for the suite and shared by its tests. A
// test must leave rec.dat, listing.lst and stream.raw as they are; damaged copies go under names
// of their own.
class Records : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const std::string image = dir_->file("card.img");
    // A blank image of 400 * 512 = 204800 zero bytes, which the sink then opens as the card.
    write_file(image, std::string(size_t(kSectors) * 512, '\0'));
    std::string error;
    auto sink = cardwriter::ImageFileSink::open(image, &error);
    ASSERT_TRUE(sink) << error;
    cardwriter::CardPlan plan;
    plan.sectors = kSectors;
    plan.comment = kComment;
    ASSERT_TRUE(cardwriter::prepare_card(*sink, plan, &error)) << error;
    cardwriter::CardWriter writer(*sink);
    ASSERT_TRUE(writer.open()) << writer.error();
    // Counts on across the sessions and is not reset, so each session starts at a different place
    // in kLengths.
    size_t cut = 0;
    for (int s = 0; s < 3; ++s) {
      ASSERT_TRUE(writer.append_start(kSessions[s].version));
      std::string stream;
      for (int i = 0; i < kSessions[s].lines; ++i) {
        // Kept without its line end for the comparisons, while the stream on the card gets CR LF.
        const std::string line = line_text(s, i);
        lines_.push_back(line);
        stream += line + "\r\n";
      }
      for (size_t at = 0; at < stream.size();) {
        // The last piece of a session is cut to what is left. Session 0 is 1532 bytes: one round
        // of the eight lengths takes 1366, then 1 and 37, and the 500 that follows shrinks to 128.
        // That makes 11 records, so session 1 begins with kLengths[3], which is 13.
        const size_t n = std::min(kLengths[cut++ % std::size(kLengths)], stream.size() - at);
        ASSERT_TRUE(writer.append_data(stream.substr(at, n)));
        at += n;
      }
      for (uint8_t e : kSessions[s].errors) ASSERT_TRUE(writer.append_error(e));
    }
    ASSERT_TRUE(writer.finish());
    // A copy, because the writer is local to this function and the tests need its records later.
    recorded_ = new std::vector<cardwriter::RecordedRecord>(writer.readable());
    // The sink is released before harvest opens the same image file.
    sink.reset();

    // An ASSERT inside a lambda returns from the lambda alone, so after a failed harvest the next
    // ones still run.
    auto harvest = [&](const std::string& format, const std::string& out, std::vector<std::string> more = {}) {
      ProgramRun r;
      r.args = {program_path("harvest"), "driver=" + image, "recordoutput=" + out, "format=" + format, "prompt=0"};
      r.args.insert(r.args.end(), more.begin(), more.end());
      r.stdin_null = true;
      const ProgramResult result = run_program(r);
      ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    };
    harvest("binary", dir_->file("rec.dat"));
    // The ascii listing and the raw file with the option and comment files
    // beside them, named as the desktop front end names them.
    harvest("ascii", dir_->file("listing.lst"),
            {"optionoutput=" + dir_->file("listing.opt"), "commentoutput=" + dir_->file("listing.txt")});
    harvest("raw", dir_->file("stream.raw"));
  }
  static void TearDownTestSuite() {
    delete recorded_;
    delete dir_;
    // Set-up appends to this static vector. Without the clear, a repeated run of the suite in one
    // process would hold every line twice.
    lines_.clear();
  }

  static std::string file(const std::string& name) { return dir_->file(name); }

  static TempDir* dir_;
  // The card's own records in order, starting with the init record. Index i is record 3 + i in the
  // binary file.
  static std::vector<cardwriter::RecordedRecord>* recorded_;
  // The lines of all three sessions in order, without CR LF; the index is the line number that
  // lines --csv prints.
  static std::vector<std::string> lines_;
};

TempDir* Records::dir_ = nullptr;
std::vector<cardwriter::RecordedRecord>* Records::recorded_ = nullptr;
std::vector<std::string> Records::lines_;

TEST_F(Records, TheOverviewHoldsWhatTheCardRecorded) {
  // What the writer put on the card, counted here.
  uint64_t data = 0, ctrl = 0, data_bytes = 0;
  // These have the shape of the arrays cut down from the program's JSON further down, so that
  // whole arrays can be compared at once.
  json sessions = json::array(), errors = json::array();
  bool crosses = false;
  for (size_t i = 0; i < recorded_->size(); ++i) {
    const cardwriter::RecordedRecord& r = (*recorded_)[i];
    const uint64_t number = 3 + i;  // after start, options and comment
    crosses = crosses || r.crosses();
    if (r.type == kRecordData) {
      ++data;
      data_bytes += r.data.size();
    } else {
      ++ctrl;
      // Byte 0 of a CTRL record is its code and byte 1 the value: the version for a start, the
      // number for an error. The init record counts as CTRL but adds to neither list.
      if (r.data[0] == kCtrlStart) {
        sessions.push_back(
            {{"record", number}, {"version", std::to_string(r.data[1] >> 4) + "." + std::to_string(r.data[1] & 15)}});
      }
      if (r.data[0] == kCtrlError) errors.push_back({{"record", number}, {"number", r.data[1]}});
    }
  }
  // Guards the fixture: if kLengths or the line counts change so that no record crosses a sector,
  // the test stops here instead of passing without that case.
  ASSERT_TRUE(crosses) << "the fixture should hold records that cross a sector";
  ASSERT_EQ(sessions.size(), 3u);

  // The order matters: the listing's branch shifts the expected record numbers in place, so the
  // binary file has to be compared first.
  for (const char* name : {"rec.dat", "listing.lst"}) {
    SCOPED_TRACE(name);
    const bool binary = std::string(name) == "rec.dat";
    const ProgramResult result = run({"info", "--json", file(name)});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json o = json::parse(result.out);
    EXPECT_EQ(o["format"], binary ? "binary" : "ascii");
    // The binary file wraps the card records in four of its own: start, options and comment before
    // them, the end record after them. The listing has the card records alone.
    EXPECT_EQ(o["records"], binary ? 3 + data + ctrl + 1 : data + ctrl);
    json types = json::object();
    // The program gives the types as an array; keyed by name, a count can be looked up whatever
    // the order.
    for (const json& t : o["types"]) types[t["name"].get<std::string>()] = t["count"];
    EXPECT_EQ(types["DATA"], data);
    EXPECT_EQ(types["CTRL"], ctrl);
    if (binary) {
      EXPECT_EQ(types["start"], 1);
      EXPECT_EQ(types["end"], 1);
      EXPECT_EQ(o["has_end"], true);
    }
    EXPECT_EQ(o["data_bytes"], data_bytes);
    json got_sessions = json::array(), got_errors = json::array();
    for (const json& s : o["sessions"]) got_sessions.push_back({{"record", s["record"]}, {"version", s["version"]}});
    for (const json& e : o["errors"]) got_errors.push_back({{"record", e["record"]}, {"number", e["number"]}});
    if (binary) {
      EXPECT_EQ(got_sessions, sessions);
      EXPECT_EQ(got_errors, errors);
    } else {
      // The listing numbers the card records from 0.
      for (json& s : sessions) s["record"] = s["record"].get<int>() - 3;
      for (json& e : errors) e["record"] = e["record"].get<int>() - 3;
      EXPECT_EQ(got_sessions, sessions);
      EXPECT_EQ(got_errors, errors);
    }
    EXPECT_EQ(o["crc_mismatches"], 0);
    EXPECT_EQ(o["past_end"], 0);
    EXPECT_EQ(o["comment"]["text"], kComment);
    // rfind with position 0 can match at the start alone, so this tests a prefix.
    EXPECT_EQ(o["options"]["text"].get<std::string>().rfind("# option file created by HARVEST\n", 0), 0u);
    EXPECT_NE(o["options"]["text"].get<std::string>().find("cardsize=400\n"), std::string::npos);
    // Null for the binary file, which carries its options in a record; the listing has them from a
    // file beside it, so the source is given.
    EXPECT_EQ(o["options"]["from"].is_null(), binary);
  }

  const ProgramResult raw = run({"info", "--json", file("stream.raw")});
  ASSERT_EQ(raw.exit_code, 0);
  // The raw stream has no record headers, yet its byte count must equal the sum over the DATA
  // records.
  EXPECT_EQ(json::parse(raw.out)["data_bytes"], data_bytes);
  EXPECT_EQ(json::parse(raw.out)["format"], "raw");

  const ProgramResult text = run({"info", file("rec.dat")});
  EXPECT_NE(text.out.find("sessions: 3\n  record "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(": start V3.1\n"), std::string::npos);
  EXPECT_NE(text.out.find(": error 9\n"), std::string::npos);
  EXPECT_NE(text.out.find("comment:\n    Line 1 of the comment\n    Line 2\n"), std::string::npos);
}

TEST_F(Records, LinesAreTheStreamCutAtLineEnds) {
  for (const char* name : {"rec.dat", "stream.raw"}) {
    const ProgramResult result = run({"lines", file(name)});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::string want;
    // The stream's CR LF comes out as a single LF.
    for (const std::string& l : lines_) want += l + "\n";
    EXPECT_EQ(result.out, want) << name;
  }
  const ProgramResult csv = run({"lines", "--csv", file("rec.dat")});
  ASSERT_EQ(csv.exit_code, 0);
  // The header's own line end is at position 24, so a search from 30 finds the end of the first
  // data row; adding 2 keeps its CR LF in the comparison.
  EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n", 30) + 2),
            "line,record,session,text\r\n0,5,1,\"s0,0,0.5\"\r\n");  // record 5: the first DATA
  // The second session's first line.
  EXPECT_NE(csv.out.find("\r\n120,"), std::string::npos);
  EXPECT_NE(csv.out.find(",2,\"s1,0,0.5\"\r\n"), std::string::npos);
}

TEST_F(Records, FieldGivesOneNumberPerLine) {
  // Columns count from 1: of "s0,5,15.5" the third is 15.5, printed with the digits it was
  // recorded with.
  const ProgramResult result = run({"field", file("rec.dat"), "--column", "3", "--delimiter", ","});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::string want;
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < kSessions[s].lines; ++i) want += std::to_string(i * 3) + ".5\n";
  }
  EXPECT_EQ(result.out, want);
  EXPECT_EQ(result.err, "");

  // "s0" is no number: every line skipped, and said so.
  const ProgramResult none = run({"field", file("rec.dat"), "--column", "1"});
  // Skipped lines are no failure: the status stays 0 and the count goes to standard error, so
  // standard output holds numbers alone.
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "qx-records: 350 of 350 lines skipped: the field is missing or not a number\n");

  const ProgramResult regex = run({"field", file("rec.dat"), "--regex", "^s2,(\\d+),", "--line-numbers"});
  ASSERT_EQ(regex.exit_code, 0);
  EXPECT_EQ(regex.out.substr(0, regex.out.find('\n') + 1), "200 0\n");
  EXPECT_EQ(regex.err, "qx-records: 200 of 350 lines skipped: the field is missing or not a number\n");
}

TEST_F(Records, CsvHasARowPerRecordInTheListingsText) {
  const ProgramResult csv = run({"csv", file("rec.dat")});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const ProgramResult hex = run({"csv", "--hex", file("rec.dat")});
  ASSERT_EQ(hex.exit_code, 0);
  const std::string listing = read_file(file("listing.lst"));

  std::vector<std::string> rows, hex_rows;
  for (size_t at = 0; at < csv.out.size();) {
    const size_t end = csv.out.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    rows.push_back(csv.out.substr(at, end - at));
    at = end + 2;
  }
  // One header row, three records ahead of the card's, the card records, and the end record.
  ASSERT_EQ(rows.size(), 1 + 3 + recorded_->size() + 1);
  EXPECT_EQ(rows[0], "number,type,length,crc_ok,data");
  EXPECT_EQ(rows[1], "0,0,0,1,");
  // Rows include the header and record numbers start at 0, so the last row's number is the row
  // count less 2.
  EXPECT_EQ(rows.back(), std::to_string(rows.size() - 2) + ",255,0,1,");
  // Each card record's text is the listing line's text after its tag.
  size_t line_at = 0;
  for (size_t i = 0; i < recorded_->size(); ++i) {
    const cardwriter::RecordedRecord& r = (*recorded_)[i];
    const size_t lf = listing.find('\n', line_at);
    const std::string line = listing.substr(line_at, lf - line_at);
    line_at = lf + 1;
    std::string text = line.substr(15);  // "#00000000 DATA "
    // The quoting rule expected of the CSV: a field is quoted if it holds a comma or a quote, or
    // begins or ends with a space. The first DATA record is the single byte "s" and stays bare.
    std::string field =
        text.find_first_of(",\"") != std::string::npos || (!text.empty() && (text[0] == ' ' || text.back() == ' '))
            ? "\"" + text + "\""
            : text;
    // Row 0 is the header and rows 1 to 3 are start, options and comment, so card record i is in
    // row 4 + i under number 3 + i.
    EXPECT_EQ(rows[4 + i], std::to_string(4 + i - 1) + "," + std::to_string(r.type) + "," +
                               std::to_string(r.data.size()) + ",1," + field)
        << i;
  }
  // --hex: the bytes themselves.
  const cardwriter::RecordedRecord& first = (*recorded_)[2];  // the first DATA record, after init and start
  std::string bytes;
  for (uint8_t b : first.data) {
    char two[3];
    snprintf(two, sizeof two, "%02X", b);
    bytes += two;
  }
  // The leading CR LF ties the match to the start of a row; without it "5,3," could also match
  // inside the row of record 15.
  EXPECT_NE(hex.out.find("\r\n5,3," + std::to_string(first.data.size()) + ",1," + bytes + "\r\n"), std::string::npos);
}

TEST_F(Records, VerifyPassesAWholeFileAndListsDamage) {
  const ProgramResult good = run({"verify", file("rec.dat")});
  EXPECT_EQ(good.exit_code, 0) << good.out << good.err;
  EXPECT_EQ(good.out, file("rec.dat") + ": " + std::to_string(3 + recorded_->size() + 1) +
                          " records, every CRC and length good\n");

  // Two data bytes changed, then the file cut in the middle of a record.
  std::string bytes = read_file(file("rec.dat"));
  std::vector<size_t> at;  // where each record begins
  // A record is a 10-byte header, with the data length in bytes 6 and 7, low byte first, and then
  // the data. A length of 500 is stored as 244 and 1, so the next record begins 510 bytes on. The
  // casts are needed where char is signed: 244 would otherwise count as -12.
  for (size_t p = 0; p + 10 <= bytes.size(); p += 10 + uint8_t(bytes[p + 6]) + 256 * uint8_t(bytes[p + 7])) {
    at.push_back(p);
  }
  ASSERT_GT(at.size(), 31u);
  const std::string damaged = file("damaged.dat");
  // Offset 10 is the first data byte. Flipping a bit there leaves the length intact, so the
  // records that follow are still found where they were.
  bytes[at[10] + 10] ^= 0x20;
  bytes[at[20] + 10] ^= 0x20;
  // Keeps record 30's header and one byte of its data, so its stated length runs past the end of
  // the file.
  write_file(damaged, bytes.substr(0, at[30] + 11));
  const ProgramResult bad = run({"verify", damaged});
  EXPECT_EQ(bad.exit_code, 1) << bad.out << bad.err;
  std::vector<std::string> lines;
  for (size_t from = 0; from < bad.out.size();) {
    const size_t lf = bad.out.find('\n', from);
    lines.push_back(bad.out.substr(from, lf - from));
    from = lf + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << bad.out;
  EXPECT_NE(lines[0].find(": CRC mismatch (0x"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(": CRC mismatch (0x"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(": length "), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find(" runs past the end of the file ("), std::string::npos) << lines[2];
  EXPECT_EQ(lines[0].rfind(damaged + ": record 10 (offset " + std::to_string(at[10]) + "): ", 0), 0u);
  EXPECT_EQ(lines[1].rfind(damaged + ": record 20 (offset ", 0), 0u);
  EXPECT_EQ(lines[2].rfind(damaged + ": record 30 (offset ", 0), 0u);

  // Cut between two records: no record is bad, but the end is missing.
  const std::string short_file = file("short.dat");
  // The end record is a bare 10-byte header, so dropping 10 bytes removes exactly that record.
  write_file(short_file, read_file(file("rec.dat")).substr(0, read_file(file("rec.dat")).size() - 10));
  const ProgramResult early = run({"verify", short_file});
  EXPECT_EQ(early.exit_code, 1);
  EXPECT_EQ(early.out, short_file + ": the end-of-file record is missing: the file ends early\n");

  // The overview counts the same damage.
  const json o = json::parse(run({"info", "--json", damaged}).out);
  EXPECT_EQ(o["crc_mismatches"], 2);
  EXPECT_EQ(o["past_end"], 1);
  EXPECT_EQ(o["has_end"], false);
  // The two CRC mismatches and the one record that runs past the end.
  EXPECT_EQ(o["bad_total"], 3);
}

TEST_F(Records, ADamagedRecordHidesNothingAfterIt) {
  std::string bytes = read_file(file("rec.dat"));
  std::vector<size_t> at;
  for (size_t p = 0; p + 10 <= bytes.size(); p += 10 + uint8_t(bytes[p + 6]) + 256 * uint8_t(bytes[p + 7])) {
    at.push_back(p);
  }
  const size_t middle = at.size() / 2;
  // One flipped bit in the low byte of a record's length.
  std::string flipped = bytes;
  // The stated length is now off by 4, so following it leads to a place that is no record's start.
  // The reader has to find the next good record by other means.
  flipped[at[middle] + 6] ^= 0x04;
  // Ten bytes changed here and there (never a counter, which no CRC covers).
  std::string spoiled = bytes;
  ASSERT_GT(at.size(), 25u);
  // With 26 records the indexes are 4, 6, 8 and so on to 22. Having more than 25 keeps the hits at
  // least two apart, so each damaged record has whole neighbours, and the last record is spared.
  // Offsets run from 4 to 9, inside the header; for k = 2, 3, 8 and 9 they fall on the length.
  for (size_t k = 0; k < 10; ++k) spoiled[at[4 + k * (at.size() - 5) / 10] + 4 + k % 6] ^= char(0xA5);
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t damaged;
  };
  const Case cases[] = {{"flipped.dat", flipped, 1}, {"spoiled.dat", spoiled, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(c.name), c.bytes);
    const json o = json::parse(run({"info", "--json", file(c.name)}).out);
    // A damaged record still counts as one, so the total equals that of the whole file.
    EXPECT_EQ(o["records"], at.size());
    EXPECT_EQ(o["has_end"], true);
    // In spoiled.dat the hit for k = 0 is on record 4, the first session's start, and three
    // sessions must be found all the same.
    EXPECT_EQ(o["session_total"], 3);
    EXPECT_EQ(o["bad_total"], c.damaged);
    EXPECT_EQ(o["counter_gap_total"], 0);
    EXPECT_EQ(o["past_end"], 0);
    if (c.damaged == 1) {
      EXPECT_EQ(o["bad_records"][0]["offset"], at[middle]);
      // The damaged region reaches to the true start of the next record, not to where the changed
      // length points.
      EXPECT_EQ(o["bad_records"][0]["bytes"], at[middle + 1] - at[middle]);
    }
    const std::string text = run({"info", file(c.name)}).out;
    EXPECT_EQ(text.find("the file ends early"), std::string::npos) << text;

    // The lines of the damaged records are lost at most, every other one is there.
    const ProgramResult lines = run({"lines", file(c.name)});
    size_t found = 0;
    for (const std::string& l : lines_) found += lines.out.find(l + "\n") != std::string::npos;
    // Up to three lines may be lost per damaged record: at least 347 of the 350 must be there for
    // flipped.dat and 320 for spoiled.dat.
    EXPECT_GE(found, lines_.size() - 3 * c.damaged);

    const ProgramResult verify = run({"verify", file(c.name)});
    EXPECT_EQ(verify.exit_code, 1);
    // Verify prints one line for each damaged record and nothing for the good ones after it.
    EXPECT_EQ(std::count(verify.out.begin(), verify.out.end(), '\n'), c.damaged) << verify.out;
  }
  ASSERT_NE(run({"verify", file("flipped.dat")})
                .out.find(": record " + std::to_string(middle) + " (offset " + std::to_string(at[middle]) +
                          "): damaged region of " + std::to_string(at[middle + 1] - at[middle]) +
                          " bytes: good records begin again at offset " + std::to_string(at[middle + 1]) + "\n"),
            std::string::npos);

  // Two records cut out: a counter gap, listed by verify.
  std::string gap = bytes;
  // In the whole file a record's counter equals its position. With two records gone, the one now
  // at position middle carries middle + 2 after middle - 1; if middle were 20, counter 22 would
  // follow 19.
  gap.erase(at[middle], at[middle + 2] - at[middle]);
  write_file(file("gap.dat"), gap);
  const ProgramResult verify = run({"verify", file("gap.dat")});
  EXPECT_EQ(verify.exit_code, 1);
  EXPECT_EQ(verify.out, file("gap.dat") + ": record " + std::to_string(middle) + " (offset " +
                            std::to_string(at[middle]) + "): counter " + std::to_string(middle + 2) +
                            " does not follow " + std::to_string(middle - 1) + "\n");
}

TEST_F(Records, ScriptsSearchFilterAndReadStandardInput) {
  // Every line ends with CR LF, many of them cut between two records.
  const ProgramResult crlf = run({"search", file("rec.dat"), "0D 0A", "--hex", "--count"});
  EXPECT_EQ(crlf.exit_code, 0) << crlf.err;
  EXPECT_EQ(crlf.out, std::to_string(lines_.size()) + "\n");
  // Hits as record, offset and length, in order.
  const ProgramResult hits = run({"search", file("rec.dat"), "S2,14[0-9],", "--regex", "--ignore-case"});
  EXPECT_EQ(hits.exit_code, 0) << hits.err;
  // The third session's indexes end at 149, so 140 to 149 match. "s2,14," does not, as the pattern
  // wants one more digit before the comma.
  EXPECT_EQ(std::count(hits.out.begin(), hits.out.end(), '\n'), 10) << hits.out;
  const ProgramResult text = run({"search", file("rec.dat"), "s1,79,237.5"});
  ASSERT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1);
  const std::string listing = run({"lines", "--csv", file("rec.dat")}).out;
  const size_t row = listing.find(",\"s1,79,237.5\"");
  const size_t begin = listing.rfind('\n', row) + 1;
  // The row reads 199,R,2 before its text, 199 being 120 + 79. Dropping the first field leaves
  // "R,2", and R, the record where the line begins, must be the first number of the search hit.
  const std::string record = listing.substr(begin, row - begin).substr(listing.substr(begin).find(',') + 1);
  EXPECT_EQ(text.out.substr(0, text.out.find(' ')), record.substr(0, record.find(','))) << text.out;
  // After "--" a pattern may begin with "-"; no hit is status 1.
  const ProgramResult none = run({"search", "--count", "--", file("rec.dat"), "--help"});
  // Without the "--" the pattern would be taken as the option --help.
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.out, "0\n");

  // A session's lines, records and fields alone.
  std::string second;
  // Sessions count from 1 on the command line, so --session 2 is kSessions[1].
  for (int i = 0; i < kSessions[1].lines; ++i) second += line_text(1, i) + "\n";
  EXPECT_EQ(run({"lines", file("rec.dat"), "--session", "2"}).out, second);
  EXPECT_EQ(run({"field", file("rec.dat"), "--column", "2", "--session", "3"}).out.substr(0, 6), "0\n1\n2\n");
  const ProgramResult csv = run({"csv", file("rec.dat"), "--session", "1"});
  // After the header, the first row is record 4, the session's start: type 4, two data bytes, CRC
  // good. The records ahead of it belong to no session and are left out.
  EXPECT_EQ(csv.out.substr(csv.out.find("\r\n") + 2, 18), "4,4,2,1,(start V2.");
  EXPECT_EQ(csv.out.find("(start V2.4)"), std::string::npos);

  // "-" reads standard input, through a pipe too.
  for (const char* command : {"lines", "csv"}) {
    ProgramRun r;
    r.args = {program_path("qx-records"), command, "-"};
    r.stdin_data = read_file(file("rec.dat"));
    const ProgramResult piped = run_program(r);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out, run({command, file("rec.dat")}).out) << command;
  }
}

TEST(RecordsInput, WhatIsNoGoodGetsAClearMessage) {
  TempDir dir;
  // The 19 bytes are three control bytes, 15 characters of text and the literal's closing NUL.
  write_file(dir.file("noise.bin"), std::string("\x01\x02\x03 no record file", 19));
  write_file(dir.file("empty.dat"), "");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_has;
    std::string err_has;
  };
  // Several cases name a file "x" that is never created and still expect a message about the
  // options, so the arguments have to be checked before the file is opened.
  const Case cases[] = {
      {{"info", dir.file("missing.dat")},
       2,
       "",
       "qx-records: cannot open " + dir.file("missing.dat") + ": No such file"},
      {{"verify", dir.path()}, 2, "", "is a folder"},
      {{"verify", dir.file("noise.bin")}, 2, "", "is no binary record file (it reads as raw)"},
      {{"info", dir.file("noise.bin")}, 0, "format: raw\n", ""},
      {{"info", dir.file("empty.dat")}, 0, "data bytes: 0\n", ""},
      {{"lines", dir.file("empty.dat")}, 0, "", ""},
      {{}, 2, "", "a command is missing"},
      {{"show", "x"}, 2, "", "unknown command show"},
      {{"info"}, 2, "", "the file is missing"},
      {{"csv", "--json", "x"}, 2, "", "unknown option --json for csv"},
      {{"field", "x"}, 2, "", "field needs --column or --regex"},
      {{"field", "x", "--column", "0"}, 2, "", "--column needs a number from 1"},
      {{"field", "x", "--column", "1", "--delimiter", "|"}, 2, "", "--delimiter needs one of"},
      {{"field", dir.file("empty.dat"), "--regex", "("}, 2, "", "bad regular expression"},
      {{"search", dir.file("empty.dat")}, 2, "", "search needs a pattern"},
      {{"search", dir.file("empty.dat"), "0g", "--hex"}, 2, "", "bad hex bytes"},
      {{"lines", "x", "--session", "one"}, 2, "", "--session needs a number"},
      {{"lines", "x", "--spreadsheet"}, 2, "", "--spreadsheet goes with --csv"},
      {{"info", "x", "--encoding", "ascii"}, 2, "", "--encoding needs one of utf8 latin1 raw"},
      {{"--version"}, 0, "QX-RECORDS V2.30 (c) Quorvex\n", ""},
      {{"info", "--help"}, 0, "usage: qx-records info FILE", ""},
  };
  for (const Case& c : cases) {
    const ProgramResult r = run(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    // An empty expected text is found in any output, so such a case checks nothing here.
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    // For standard error an empty expectation is strict: the program must have written nothing
    // there.
    if (c.err_has.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
