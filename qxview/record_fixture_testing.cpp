/*
 * Makes a card image with two recorded sessions and an error record between them, has harvest turn
 * it into a binary record file, and counts what it writes on the way, so that tests know what to
 * expect. The flag `ok` runs through the recording: after a failure nothing more is written. A
 * failure returns the fixture with `error` set and `path` still empty.
 */
#include "qxview/record_fixture_testing.h"

#include <cstdio>
#include <memory>

#include "recordfile/mapped_file.h"
#include "recordfile/record_index.h"
#include "sim/cardwriter/card_writer.h"
#include "tests/support/run_program.h"

namespace {

// A line the instrument might send: a counter, a temperature, a pressure,
// and now and then a text where a number should be, so that a plot of the
// second column skips it.
std::string instrument_line(int session, int i) {
  char text[96];
  if (i % 50 == 49) {
    std::snprintf(text, sizeof text, "%d,%03d,ERR,sensor\tlost", session, i);
  } else {
    // The temperature runs from 20.0 to 23.6 and starts again after 37 lines, the pressure from
    // 1000 to 1022 after 23.
    std::snprintf(text, sizeof text, "%d,%03d,%.1f,%d", session, i, 20.0 + (i % 37) * 0.1, 1000 + i % 23);
  }
  return text;
}

}  // namespace

std::string run_built(const std::string& program, const std::vector<std::string>& args, int* exit_code) {
  ProgramRun run;
  run.args = {program_path(program)};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.stdin_null = true;
  const ProgramResult result = run_program(run);
  *exit_code = result.exit_code;
  return result.out;
}

RecordFixture make_record_fixture(const std::string& folder, const std::string& name, int lines) {
  RecordFixture fixture;
  const std::string card = folder + "/" + name + ".img";
  std::string error;
  std::unique_ptr<cardwriter::ImageFileSink> sink = cardwriter::ImageFileSink::create(card, 4000, &error);
  cardwriter::CardPlan plan;
  plan.sectors = 4000;
  plan.comment = "Station A\r\nsecond line";
  // Without a sink the preparation is skipped, and `error` is still the one from creating the
  // image.
  if (!sink || !cardwriter::prepare_card(*sink, plan, &error)) {
    fixture.error = "preparing " + card + ": " + error;
    return fixture;
  }
  cardwriter::CardWriter writer(*sink);
  bool ok = writer.open();
  fixture.ctrl_records = 1;  // the init record of the preparation
  // The instrument's bytes of a session, cut into records of lengths that
  // cycle through 1 to 500, as the logger's time-out would cut them.
  size_t cut = 0;
  const auto record_session = [&](int session, uint8_t version) {
    ok = ok && writer.append_start(version);
    ++fixture.ctrl_records;
    fixture.session_versions.push_back(version);
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
      const std::string line = instrument_line(session, i);
      fixture.lines.push_back(line);
      bytes += line;
      // The three line ends take turns. Each line begins with the session's digit, so a lone "\r"
      // is never followed by a "\n" that would join it.
      bytes += i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r";
    }
    for (size_t at = 0; ok && at < bytes.size();) {
      // The lengths go 1, 98, 195, 292, 389, 486, 83 and so on. As 97 and 500 share no factor, 500
      // cuts in a row take each length once, but for a session's last record, which ends with the
      // bytes. `cut` lives outside the lambda, so the second session goes on in the cycle.
      const size_t length = std::min(bytes.size() - at, 1 + (cut * 97) % 500);
      ++cut;
      ok = writer.append_data(std::string_view(bytes).substr(at, length));
      ++fixture.data_records;
      fixture.data_bytes += length;
      at += length;
    }
  };
  record_session(1, 0x23);
  ok = ok && writer.append_error(7);
  ++fixture.ctrl_records;
  fixture.error_numbers.push_back(7);
  record_session(2, 0x24);
  ok = ok && writer.finish() && sink->flush();
  if (!ok) {
    fixture.error = "recording on " + card + ": " + writer.error();
    return fixture;
  }
  // The sink is destroyed before harvest, a program of its own, reads the image.
  sink.reset();
  const std::string path = folder + "/" + name;
  int status = -1;
  const std::string out = run_built("harvest", {"driver=" + card, "recordoutput=" + path, "prompt=0"}, &status);
  if (status != 0) {
    fixture.error = "harvest failed: " + out;
    return fixture;
  }
  fixture.path = path;
  return fixture;
}

uint64_t middle_record_offset(const std::string& path, uint64_t* records) {
  recordfile::MappedFile::Opened opened = recordfile::MappedFile::open(path);
  if (!opened.file) return 0;
  recordfile::RecordIndex index(*opened.file, recordfile::FileKind::binary);
  index.build();
  *records = index.count();
  // With 5 records this is the offset of record 2, so two whole records lie before it.
  return *records > 0 ? index.offset(*records / 2) : 0;
}
