#include "recordfile/records_main.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/chunked_writer.h"
#include "recordfile/csv_writer.h"
#include "recordfile/field_extractor.h"
#include "recordfile/mapped_file.h"
#include "recordfile/overview.h"
#include "recordfile/record_cursor.h"
#include "recordfile/record_index.h"
#include "recordfile/stream_reader.h"
#include "recordfile/text_encoding.h"

namespace recordfile {
namespace {

constexpr char kName[] = "QX-RECORDS";
constexpr unsigned kMajor = 2;
constexpr unsigned kMinor = 0x30;
constexpr char kNotice[] = "(c) Quorvex";

constexpr int kDone = 0;
constexpr int kBad = 1;
constexpr int kUsage = 2;

const char kHelp[] =
    "\n"
    "Looks into the record files that harvest writes (binary, ascii or raw).\n"
    "\n"
    "usage: qx-records info FILE [--json]       the overview of the file\n"
    "       qx-records verify FILE              check every record's CRC and length\n"
    "       qx-records csv FILE [--hex]         one CSV row per record\n"
    "       qx-records lines FILE [--shown | --csv]\n"
    "                                           the lines of the recorded stream\n"
    "       qx-records field FILE --column N [--delimiter D] [--decimal-comma] [--line-numbers]\n"
    "       qx-records field FILE --regex EXPR [--group N] [--line-numbers]\n"
    "                                           one number of each line, one per line\n"
    "       qx-records --help | --version\n"
    "\n"
    "Every command takes --encoding utf8|latin1|raw for the recorded text (utf8:\n"
    "valid UTF-8 as it is, other bytes as Latin-1; the default).\n"
    "Delimiters: , ; tab space. Exit status: 0 done, 1 verify found bad records,\n"
    "2 a usage error or a file that cannot be read. See qx-records(1).\n";

void banner(FILE* to) { fprintf(to, "%s V%X.%02X %s\n", kName, kMajor, kMinor, kNotice); }

// The output of a command: in large pieces, by the text rule asked for.
class Output : public ChunkedWriter {
 public:
  Output(FILE* to, TextEncoding encoding) : ChunkedWriter(file_sink(to), encoding), to_(to) {}
  // Writes everything out; false if any write failed.
  bool ok() { return finish() && fflush(to_) == 0; }

 private:
  FILE* to_;
};

struct Args {
  std::string command;
  std::string file;
  bool json = false;
  bool hex = false;
  bool shown = false;
  bool csv = false;
  bool line_numbers = false;
  bool have_column = false;
  bool have_regex = false;
  TextEncoding encoding = TextEncoding::utf8;
  FieldSpec field;
};

bool number_arg(const char* text, unsigned* out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > 1000000) return false;
  *out = unsigned(v);
  return true;
}

// Parses argv; an error text on failure.
std::string parse(int argc, char** argv, Args* args) {
  if (argc < 2) return "a command is missing";
  args->command = argv[1];
  static const char* const kCommands[] = {"info", "verify", "csv", "lines", "field"};
  bool known = false;
  for (const char* c : kCommands) known = known || args->command == c;
  if (!known) return "unknown command " + args->command;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto allowed = [&](std::initializer_list<const char*> commands) {
      for (const char* c : commands) {
        if (args->command == c) return true;
      }
      return false;
    };
    if (a == "--json" && allowed({"info"})) {
      args->json = true;
    } else if (a == "--hex" && allowed({"csv"})) {
      args->hex = true;
    } else if (a == "--shown" && allowed({"lines"})) {
      args->shown = true;
    } else if (a == "--csv" && allowed({"lines"})) {
      args->csv = true;
    } else if (a == "--encoding") {
      const auto e = value != nullptr ? parse_text_encoding(value) : std::nullopt;
      if (!e) return "--encoding needs one of utf8 latin1 raw";
      args->encoding = *e;
      ++i;
    } else if (a == "--decimal-comma" && allowed({"field"})) {
      args->field.decimal = DecimalMark::comma;
    } else if (a == "--line-numbers" && allowed({"field"})) {
      args->line_numbers = true;
    } else if (a == "--column" && allowed({"field"})) {
      if (!number_arg(value, &args->field.column) || args->field.column < 1) return "--column needs a number from 1";
      args->have_column = true;
      ++i;
    } else if (a == "--delimiter" && allowed({"field"})) {
      const auto d = value != nullptr ? parse_delimiter(value) : std::nullopt;
      if (!d) return "--delimiter needs one of , ; tab space";
      args->field.delimiter = *d;
      ++i;
    } else if (a == "--regex" && allowed({"field"})) {
      if (value == nullptr) return "--regex needs an expression";
      args->field.kind = FieldSpec::Kind::pattern;
      args->field.expression = value;
      args->have_regex = true;
      ++i;
    } else if (a == "--group" && allowed({"field"})) {
      if (!number_arg(value, &args->field.group)) return "--group needs a number";
      ++i;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a + " for " + args->command;
    } else if (args->file.empty()) {
      args->file = a;
    } else {
      return "only one file, please (" + a + ")";
    }
  }
  if (args->file.empty()) return "the file is missing";
  if (args->command == "field" && args->have_column == args->have_regex) return "field needs --column or --regex";
  if (args->shown && args->csv) return "--shown and --csv do not go together";
  return std::string();
}

// The file opened and indexed, with what went wrong on the way.
struct Opened {
  std::unique_ptr<MappedFile> file;
  std::unique_ptr<RecordIndex> index;
};

bool open_file(const std::string& path, FILE* err, Opened* out, CorruptionReporter* reporter = nullptr) {
  MappedFile::Opened opened = MappedFile::open(path);
  if (!opened.file) {
    fprintf(err, "qx-records: %s\n", opened.error.c_str());
    return false;
  }
  out->file = std::move(opened.file);
  out->index = std::make_unique<RecordIndex>(*out->file, detect_file_kind(*out->file), reporter);
  out->index->build();
  return true;
}

int run_info(const Args& args, FILE* out, FILE* err) {
  Opened f;
  if (!open_file(args.file, err, &f)) return kUsage;
  Overview o;
  build_overview(*f.index, args.file, &o);
  // JSON is UTF-8: its texts are made so by the rule asked for (raw bytes
  // cannot stand in JSON, so raw gives the default rule there).
  const TextEncoding json_text = args.encoding == TextEncoding::raw ? TextEncoding::utf8 : args.encoding;
  auto shown_for_json = [&](const std::string& bytes) { return as_text(bytes, json_text); };
  Output output(out, args.json ? TextEncoding::raw : args.encoding);
  if (!args.json) {
    output.text() = overview_text(o);
  } else {
    using nlohmann::ordered_json;
    ordered_json j;
    j["file"] = shown_for_json(args.file);
    j["format"] = std::string(file_kind_name(o.kind));
    j["file_size"] = o.file_size;
    j["records"] = o.records;
    ordered_json types = ordered_json::array();
    for (const auto& [type, count] : o.type_counts) {
      types.push_back({{"type", type}, {"name", record_type_name(type)}, {"count", count}});
    }
    j["types"] = types;
    j["data_bytes"] = o.data_bytes;
    ordered_json sessions = ordered_json::array();
    for (const Session& s : o.sessions) {
      sessions.push_back({{"record", s.record},
                          {"offset", s.offset},
                          {"version", std::to_string(s.major()) + "." + std::to_string(s.minor())}});
    }
    j["session_total"] = o.session_total;
    j["sessions"] = sessions;
    ordered_json errors = ordered_json::array();
    for (const CtrlError& e : o.errors)
      errors.push_back({{"record", e.record}, {"offset", e.offset}, {"number", e.number}});
    j["error_total"] = o.error_total;
    j["errors"] = errors;
    j["crc_mismatches"] = o.crc_mismatches;
    j["past_end"] = o.past_end;
    ordered_json bad = ordered_json::array();
    for (const BadRecord& b : o.bad_records) {
      bad.push_back(
          {{"record", b.record}, {"offset", b.offset}, {"bytes", b.bytes}, {"reason", bad_record_reason(b.flags)}});
    }
    j["bad_total"] = o.bad_total;
    j["bad_records"] = bad;
    ordered_json gaps = ordered_json::array();
    for (const CounterGap& g : o.counter_gaps) {
      gaps.push_back({{"record", g.record}, {"offset", g.offset}, {"counter", g.counter}, {"previous", g.previous}});
    }
    j["counter_gap_total"] = o.counter_gap_total;
    j["counter_gaps"] = gaps;
    j["unknown_types"] = o.unknown_types;
    j["malformed_lines"] = o.malformed;
    j["tail_bytes"] = o.tail_bytes;
    if (o.kind == FileKind::binary) {
      j["has_start"] = o.has_start;
      j["has_end"] = o.has_end;
    }
    j["cut"] = o.cut;
    j["changed"] = o.changed;
    auto text = [&](bool has, const std::string& body, const std::string& path) {
      if (!has) return ordered_json();
      ordered_json t;
      t["text"] = shown_for_json(body);
      t["from"] = path.empty() ? ordered_json() : ordered_json(shown_for_json(path));
      return t;
    };
    j["options"] = text(o.has_options, o.options, o.options_path);
    j["comment"] = text(o.has_comment, o.comment, o.comment_path);
    output.text() = j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
  }
  if (!output.ok()) {
    fprintf(err, "qx-records: writing the output failed\n");
    return kUsage;
  }
  return kDone;
}

// verify: one line per damaged record as the index meets it.
class VerifyReporter : public CorruptionReporter {
 public:
  VerifyReporter(const std::string& file, Output* out) : file_(file), out_(out) {}
  void corruption(uint64_t record, uint64_t offset, uint64_t bytes, std::string_view reason) override {
    if (reason.starts_with("unknown record type")) return;  // a type of the card, not damage
    if (reason.starts_with("the file was cut")) return;     // no fault of the file: said at the end
    char line[96];
    if (record == kNoRecord) {
      snprintf(line, sizeof line, ": offset %llu: ", static_cast<unsigned long long>(offset));
    } else {
      snprintf(line, sizeof line, ": record %llu (offset %llu): ", static_cast<unsigned long long>(record),
               static_cast<unsigned long long>(offset));
    }
    out_->text() += file_ + line + std::string(reason) + "\n";
    out_->maybe_flush();
    ++bad_;
  }
  uint64_t bad() const { return bad_; }

 private:
  std::string file_;
  Output* out_;
  uint64_t bad_ = 0;
};

int run_verify(const Args& args, FILE* out, FILE* err) {
  Output output(out, args.encoding);
  VerifyReporter reporter(args.file, &output);
  Opened f;
  if (!open_file(args.file, err, &f, &reporter)) return kUsage;
  const RecordIndex& index = *f.index;
  if (index.kind() != FileKind::binary) {
    output.ok();
    fprintf(err, "qx-records: %s is no binary record file (it reads as %s): it has no CRCs to check\n",
            args.file.c_str(), std::string(file_kind_name(index.kind())).c_str());
    return kUsage;
  }
  if (index.cut()) {
    output.ok();
    fprintf(err, "qx-records: %s was cut while it was read\n", args.file.c_str());
    return kUsage;
  }
  uint64_t bad = reporter.bad();
  const uint64_t n = index.count();
  if (bad == 0 && (n == 0 || index.type(n - 1) != kFileRecordEnd)) {
    output.text() += args.file + ": the end-of-file record is missing: the file ends early\n";
    ++bad;
  }
  if (bad == 0) {
    char line[96];
    snprintf(line, sizeof line, ": %llu records, every CRC and length good\n", static_cast<unsigned long long>(n));
    output.text() += args.file + line;
  }
  if (!output.ok()) {
    fprintf(err, "qx-records: writing the output failed\n");
    return kUsage;
  }
  return bad == 0 ? kDone : kBad;
}

int run_csv(const Args& args, FILE* out, FILE* err) {
  MappedFile::Opened opened = MappedFile::open(args.file);
  if (!opened.file) {
    fprintf(err, "qx-records: %s\n", opened.error.c_str());
    return kUsage;
  }
  Output output(out, args.encoding);
  csv_record_heading(&output.text());
  auto row = [&](const RecordView& record) {
    csv_record_row(record.info, record.data, args.hex, &output.text());
    output.maybe_flush();
  };
  RecordIndex index(*opened.file, detect_file_kind(*opened.file));
  bool cut = false;
  if (index.kind() == FileKind::binary) {
    // One pass: the rows are written as the index meets the records.
    index.visit_records(row);
    index.build();
  } else {
    index.build();
    RecordCursor cursor(index);
    RecordView record;
    while (cursor.next(&record)) row(record);
    cut = cursor.cut();
  }
  if (!output.ok()) {
    fprintf(err, "qx-records: writing the output failed\n");
    return kUsage;
  }
  if (cut || index.cut()) {
    fprintf(err, "qx-records: %s was cut while it was read\n", args.file.c_str());
    return kUsage;
  }
  return kDone;
}

// Calls `each` for every line of the stream; kUsage when the file cannot be
// read to its end.
template <typename Each>
int each_line(const Args& args, FILE* err, Each&& each) {
  Opened f;
  if (!open_file(args.file, err, &f)) return kUsage;
  StreamReader reader(*f.index);
  StreamLine line;
  while (reader.next(&line)) each(line);
  if (reader.cut() || f.index->cut()) {
    fprintf(err, "qx-records: %s was cut while it was read\n", args.file.c_str());
    return kUsage;
  }
  return kDone;
}

int run_lines(const Args& args, FILE* out, FILE* err) {
  Output output(out, args.encoding);
  if (args.csv) csv_line_heading(&output.text());
  const int status = each_line(args, err, [&](const StreamLine& line) {
    if (args.csv) {
      csv_line_row(line, &output.text());
    } else {
      output.text() += args.shown ? shown_text(line.bytes) : line.bytes;
      output.text() += '\n';
    }
    output.maybe_flush();
  });
  if (!output.ok()) {
    fprintf(err, "qx-records: writing the output failed\n");
    return kUsage;
  }
  return status;
}

int run_field(const Args& args, FILE* out, FILE* err) {
  FieldExtractor::Made made = FieldExtractor::make(args.field);
  if (!made.extractor) {
    fprintf(err, "qx-records: %s\n", made.error.c_str());
    return kUsage;
  }
  Output output(out, args.encoding);
  FieldCounts counts;
  const int status = each_line(args, err, [&](const StreamLine& line) {
    double value = 0;
    if (!made.extractor->value(line.bytes, &value, &counts)) return;
    std::string_view text;
    made.extractor->text(line.bytes, &text);
    if (args.line_numbers) output.text() += std::to_string(line.number) + ' ';
    output.text() += text;
    output.text() += '\n';
    output.maybe_flush();
  });
  if (!output.ok()) {
    fprintf(err, "qx-records: writing the output failed\n");
    return kUsage;
  }
  if (counts.skipped > 0) {
    fprintf(err, "qx-records: %llu of %llu lines skipped: the field is missing or not a number\n",
            static_cast<unsigned long long>(counts.skipped), static_cast<unsigned long long>(counts.lines));
  }
  return status;
}

}  // namespace
}  // namespace recordfile

int records_main(int argc, char** argv, FILE* out, FILE* err) {
  using namespace recordfile;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      banner(out);
      fputs(kHelp, out);
      return kDone;
    }
    if (strcmp(argv[i], "--version") == 0) {
      banner(out);
      return kDone;
    }
  }
  Args args;
  const std::string error = parse(argc, argv, &args);
  if (!error.empty()) {
    fprintf(err, "qx-records: %s (qx-records --help shows the usage)\n", error.c_str());
    return kUsage;
  }
  if (args.command == "info") return run_info(args, out, err);
  if (args.command == "verify") return run_verify(args, out, err);
  if (args.command == "csv") return run_csv(args, out, err);
  if (args.command == "lines") return run_lines(args, out, err);
  return run_field(args, out, err);
}
