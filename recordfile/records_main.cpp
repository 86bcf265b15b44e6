/*
 * Turns one command line into one report on a record file, written to the given output stream,
 * with messages on the error stream and an exit status as result. Control runs from records_main()
 * through parse(), which fills one Args, into the run_ function of the command; these open the
 * input, index it and write rows, lines or JSON. Each run_ function takes a failed write, an
 * unreadable input or a file cut during reading as status 2, even when part of the output is
 * already out. The index reads from the opened file, so the file must outlive it.
 */
#include "recordfile/records_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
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
#include "recordfile/record_export.h"
#include "recordfile/record_index.h"
#include "recordfile/record_search.h"
#include "recordfile/stream_reader.h"
#include "recordfile/text_encoding.h"

namespace recordfile {
namespace {

constexpr char kName[] = "QX-RECORDS";
constexpr unsigned kMajor = 2;
// banner() prints both numbers in hexadecimal, so 2 and 0x30 come out as V2.30; a decimal 30 here
// would print as V2.1E.
constexpr unsigned kMinor = 0x30;
constexpr char kNotice[] = "(c) Quorvex";

// The exit statuses promised in the help text. kUsage also stands for failed writes and for a file
// cut while it was read, so scripts can tell these from kBad, which means damage found or no hit.
constexpr int kDone = 0;
constexpr int kBad = 1;
constexpr int kUsage = 2;

// Begins with an empty line because banner() is printed just before it. The options named here are
// matched by hand in parse(), so a change to one needs the same change in the other.
const char kHelp[] =
    "\n"
    "Looks into the record files that harvest writes (binary, ascii or raw).\n"
    "\n"
    "usage: qx-records info FILE [--json]       the overview of the file\n"
    "       qx-records verify FILE              check every record's CRC, length and counter\n"
    "       qx-records csv FILE [--hex] [--spreadsheet] [--session N]\n"
    "                                           one CSV row per record\n"
    "       qx-records lines FILE [--shown | --csv [--spreadsheet]] [--session N]\n"
    "                                           the lines of the recorded stream\n"
    "       qx-records field FILE --column N [--delimiter D] [--decimal-comma]\n"
    "       qx-records field FILE --regex EXPR [--group N] [--decimal-comma]\n"
    "                    [--line-numbers] [--session N]\n"
    "                                           one number of each line, one per line\n"
    "       qx-records search FILE PATTERN [--count] [--hex | --regex] [--ignore-case]\n"
    "                                           the hits over the records\n"
    "       qx-records --help | --version\n"
    "\n"
    "FILE - is standard input; -- ends the options. Every command takes\n"
    "--encoding utf8|latin1|raw for the recorded text (utf8, the default: valid\n"
    "UTF-8 as it is, other bytes as Latin-1). Delimiters: , ; tab space.\n"
    "Exit status: 0 done, 1 verify found damage or search no hit, 2 a usage error\n"
    "or a file that cannot be read. See qx-records(1).\n";

void banner(FILE* to) { fprintf(to, "%s V%X.%02X %s\n", kName, kMajor, kMinor, kNotice); }

// The output of a command: in large pieces, by the text rule asked for.
class Output : public ChunkedWriter {
 public:
  Output(FILE* to, TextEncoding encoding) : ChunkedWriter(file_sink(to), encoding), to_(to) {}
  // Writes everything out; false if any write failed.
  bool ok() { return finish() && fflush(to_) == 0; }

 private:
  // Kept beside the sink for the flush in ok(): stdio may hold bytes back, so a full disk can show
  // first at fflush() and not in finish().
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
  // For the field command exactly one of these two must end up true; parse() checks it after the
  // last argument.
  bool have_column = false;
  bool have_regex = false;
  TextEncoding encoding = TextEncoding::utf8;
  FieldSpec field;
  bool spreadsheet = false;
  // Empty means every session. 0 cannot serve for that, as it is a valid choice: the part before
  // the first session.
  std::optional<uint64_t> session;
  // search
  std::string pattern;
  // Tells a pattern that was not given from an empty one. An empty argument passes parse() and is
  // then refused by RecordSearch::make() as "empty search".
  bool have_pattern = false;
  bool count = false;
  SearchKind search_kind = SearchKind::text;
  bool ignore_case = false;
};

// Reads a whole decimal number from 0 to 1000000 and leaves *out alone on failure. A null text, as
// for an option at the end of the line, is refused too.
bool number_arg(const char* text, unsigned* out) {
  // strtoul() by itself would accept leading blanks and a sign, and turn "-1" into a huge value;
  // asking for a digit first rules that out.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = strtoul(text, &end, 10);
  // The end check refuses trailing characters: "12x" stops at the x. The upper bound also makes
  // sure that the value fits in unsigned.
  if (errno != 0 || *end != '\0' || v > 1000000) return false;
  *out = unsigned(v);
  return true;
}

// Parses argv; an error text on failure.
std::string parse(int argc, char** argv, Args* args) {
  if (argc < 2) return "a command is missing";
  args->command = argv[1];
  static const char* const kCommands[] = {"info", "verify", "csv", "lines", "field", "search"};
  bool known = false;
  for (const char* c : kCommands) known = known || args->command == c;
  if (!known) return "unknown command " + args->command;
  bool options_end = false;  // after "--" every argument is a file or a pattern
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // The next argument, or null after the last one. A branch that uses it must step i itself, or
    // the value would be read again as a file or an option.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!options_end && a == "--") {
      options_end = true;
      continue;
    }
    // A lone "-" counts as a file name (standard input) and so does an empty argument; anything
    // else with a leading dash is an option until "--" is met.
    if (options_end || a == "-" || a.empty() || a[0] != '-') {
      // The first plain argument is the file and, for search, the second is the pattern. In
      // "search -- log.bin -x" the "--" sets options_end, log.bin becomes the file and "-x" the
      // pattern.
      if (args->file.empty()) {
        args->file = a;
      } else if (args->command == "search" && !args->have_pattern) {
        args->pattern = a;
        args->have_pattern = true;
      } else {
        return "only one file, please (" + a + ")";
      }
      continue;
    }
    // Ties an option to its commands. One used with the wrong command matches no branch and ends
    // in the last else, so "info --hex" gives "unknown option --hex for info".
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
    } else if (a == "--hex" && allowed({"search"})) {
      // --hex and --regex set the same field for search, so the later of the two wins. For search
      // --regex takes no value, as the pattern is a plain argument; for field the expression
      // follows it.
      args->search_kind = SearchKind::hex;
    } else if (a == "--regex" && allowed({"search"})) {
      args->search_kind = SearchKind::regex;
    } else if (a == "--ignore-case" && allowed({"search"})) {
      args->ignore_case = true;
    } else if (a == "--count" && allowed({"search"})) {
      args->count = true;
    } else if (a == "--spreadsheet" && allowed({"csv", "lines"})) {
      args->spreadsheet = true;
    } else if (a == "--session" && allowed({"csv", "lines", "field"})) {
      unsigned session = 0;
      if (!number_arg(value, &session)) return "--session needs a number (0 before the first session)";
      args->session = session;
      ++i;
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
      // Columns count from 1, so a 0 that number_arg() lets through is refused here.
      if (!number_arg(value, &args->field.column) || args->field.column < 1) return "--column needs a number from 1";
      args->have_column = true;
      ++i;
    } else if (a == "--delimiter" && allowed({"field"})) {
      const auto d = value != nullptr ? parse_delimiter(value) : std::nullopt;
      if (!d) return "--delimiter needs one of , ; tab space";
      args->field.delimiter = *d;
      ++i;
    } else if (a == "--regex" && allowed({"field"})) {
      // The next argument is taken as it stands, even when it begins with a dash.
      if (value == nullptr) return "--regex needs an expression";
      args->field.kind = FieldSpec::Kind::pattern;
      args->field.expression = value;
      args->have_regex = true;
      ++i;
    } else if (a == "--group" && allowed({"field"})) {
      if (!number_arg(value, &args->field.group)) return "--group needs a number";
      ++i;
    } else {
      return "unknown option " + a + " for " + args->command;
    }
  }
  // These checks wait until all arguments are read, since options and file may come in any order.
  if (args->file.empty()) return "the file is missing";
  if (args->command == "search" && !args->have_pattern) return "search needs a pattern";
  // The two flags are equal both when neither option was given and when both were, so one
  // comparison refuses both cases.
  if (args->command == "field" && args->have_column == args->have_regex) return "field needs --column or --regex";
  if (args->shown && args->csv) return "--shown and --csv do not go together";
  if (args->spreadsheet && args->command == "lines" && !args->csv) return "--spreadsheet goes with --csv";
  return std::string();
}

// The file opened and indexed, with what went wrong on the way.
struct Opened {
  // Declared before the index on purpose: members are destroyed in reverse order, so the index
  // goes while the file it reads from still exists.
  std::unique_ptr<MappedFile> file;
  std::unique_ptr<RecordIndex> index;
};

// "-" is standard input: a file given with < is read where it is; what
// comes through a pipe is first kept in a temporary file (deleted at once),
// as the readers go back and forth in the file.
MappedFile::Opened open_input(const std::string& path) {
  if (path != "-") return MappedFile::open(path);
  struct stat st = {};
  // A regular file behind standard input can be read in place. Opening it anew through /proc gives
  // a descriptor of its own, which starts at the beginning of the file whatever has been read from
  // descriptor 0.
  if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) return MappedFile::open("/proc/self/fd/0");
  MappedFile::Opened failed;
  const char* tmp = getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qx-records-XXXXXX";
  // mkstemp() replaces the six X in place, so it needs the writable data() and not c_str().
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    failed.error = "cannot keep standard input in a temporary file: " + std::string(strerror(errno));
    return failed;
  }
  // The name goes at once, while the open descriptor keeps the contents; nothing is left behind
  // however the process ends.
  unlink(name.c_str());
  std::vector<char> buffer(size_t(1) << 20);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n == 0) break;
    // A signal that interrupts read() before any data came is no error; the read is simply tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || write(fd, buffer.data(), size_t(n)) != n) {
      failed.error = "cannot read standard input: " + std::string(strerror(errno));
      close(fd);
      return failed;
    }
  }
  // The file has no name any more, so it is reopened through its descriptor. This must come before
  // close(fd), which would drop the last hold on the contents.
  MappedFile::Opened opened = MappedFile::open("/proc/self/fd/" + std::to_string(fd));
  close(fd);
  return opened;
}

// Opens the input, guesses its kind and builds the index. On failure the message is already
// printed and *out is untouched, so callers just return kUsage. A reporter goes in with the
// constructor because it is build() that calls it.
bool open_file(const std::string& path, FILE* err, Opened* out, CorruptionReporter* reporter = nullptr) {
  MappedFile::Opened opened = open_input(path);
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
  build_overview(*f.index, args.file == "-" ? std::string() : args.file, &o);
  // JSON is UTF-8: its texts are made so by the rule asked for (raw bytes
  // cannot stand in JSON, so raw gives the default rule there).
  const TextEncoding json_text = args.encoding == TextEncoding::raw ? TextEncoding::utf8 : args.encoding;
  auto shown_for_json = [&](const std::string& bytes) { return as_text(bytes, json_text); };
  // The JSON texts have been converted already, so they pass through raw. Converting twice would
  // spoil them: under latin1 the byte E9 becomes C3 A9, and a second pass would make four bytes of
  // these two.
  Output output(out, args.json ? TextEncoding::raw : args.encoding);
  if (!args.json) {
    output.text() = overview_text(o);
  } else {
    using nlohmann::ordered_json;
    // Keeps the keys in the order they are inserted, so the order of the statements below is the
    // order in the output.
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
    // Taken from the overview's own total, not from the length of the array; error_total,
    // bad_total and counter_gap_total are handled the same way.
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
    // These two keys are left out entirely for the other kinds, so a reader of the JSON must not
    // expect them there.
    if (o.kind == FileKind::binary) {
      j["has_start"] = o.has_start;
      j["has_end"] = o.has_end;
    }
    j["cut"] = o.cut;
    j["changed"] = o.changed;
    // A missing text becomes null, while one that is present but empty becomes an object with an
    // empty "text". "from" is null when no path is known.
    auto text = [&](bool has, const std::string& body, const std::string& path) {
      if (!has) return ordered_json();
      ordered_json t;
      t["text"] = shown_for_json(body);
      t["from"] = path.empty() ? ordered_json() : ordered_json(shown_for_json(path));
      return t;
    };
    j["options"] = text(o.has_options, o.options, o.options_path);
    j["comment"] = text(o.has_comment, o.comment, o.comment_path);
    // With the replace handler any byte that is still not valid UTF-8 becomes a replacement
    // character; the default handler would throw instead.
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
  // Holds the output by pointer, so the Output must outlive the reporter.
  VerifyReporter(const std::string& file, Output* out) : file_(file), out_(out) {}
  void corruption(uint64_t record, uint64_t offset, uint64_t bytes, std::string_view reason) override {
    // Both filters go by how the reason begins, so they depend on the index's wording. Returning
    // here also skips ++bad_, which keeps such records out of the exit status.
    if (reason.starts_with("unknown record type")) return;  // a type of the card, not damage
    if (reason.starts_with("the file was cut")) return;     // no fault of the file: said at the end
    // Only the numbers go through this buffer: with two 20-digit values the longer form takes 61
    // characters. The file name and the reason have no fixed length and are appended as strings.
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

// The damage lines are written while open_file() builds the index; what follows only judges the
// result. Output, reporter and index are declared in this order so that each is destroyed before
// the one it uses.
int run_verify(const Args& args, FILE* out, FILE* err) {
  Output output(out, args.encoding);
  VerifyReporter reporter(args.file, &output);
  Opened f;
  if (!open_file(args.file, err, &f, &reporter)) return kUsage;
  const RecordIndex& index = *f.index;
  if (index.kind() != FileKind::binary) {
    // Writes out what the reporter has collected before the message appears. The result can be
    // ignored, as the status is kUsage either way.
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
  // The test for n == 0 must come first: n - 1 would wrap round to the largest number. The end
  // record is asked for only when nothing else was reported, and its absence counts as damage, so
  // the summary below is not printed.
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

// Shared by csv and lines, so that an option means the same in both; parse() has already refused
// those that do not fit the command.
ExportOptions export_options(const Args& args) {
  ExportOptions options;
  options.encoding = args.encoding;
  options.spreadsheet = args.spreadsheet;
  options.hex = args.hex;
  options.session = args.session;
  return options;
}

// Does not use open_file(), because that builds the index at once and the visitor for binary files
// has to be set before build().
int run_csv(const Args& args, FILE* out, FILE* err) {
  MappedFile::Opened opened = open_input(args.file);
  if (!opened.file) {
    fprintf(err, "qx-records: %s\n", opened.error.c_str());
    return kUsage;
  }
  const ExportOptions options = export_options(args);
  Output output(out, args.encoding);
  RecordRows rows(output, options);
  RecordIndex index(*opened.file, detect_file_kind(*opened.file));
  bool cut = false;
  if (index.kind() == FileKind::binary) {
    // One pass: the rows are written as the index meets the records.
    index.visit_records([&](const RecordView& record) { rows.add(record); });
    index.build();
  } else {
    index.build();
    RecordCursor cursor(index);
    RecordView record;
    while (cursor.next(&record)) rows.add(record);
    // next() returns false both at the end and at a cut, so the cursor must be asked which it was.
    // The index is asked separately below, since the file can also be cut during build().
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
  // One object is refilled for every line, so the callback must not keep a reference to it after
  // it returns.
  StreamLine line;
  while (reader.next(&line)) each(line);
  if (reader.cut() || f.index->cut()) {
    fprintf(err, "qx-records: %s was cut while it was read\n", args.file.c_str());
    return kUsage;
  }
  return kDone;
}

int run_lines(const Args& args, FILE* out, FILE* err) {
  Opened f;
  if (!open_file(args.file, err, &f)) return kUsage;
  // The order of the two tests does not matter, as parse() refuses --csv together with --shown.
  const LineFormat format = args.csv ? LineFormat::csv : args.shown ? LineFormat::shown : LineFormat::text;
  const ExportStatus status = export_lines(*f.index, format, export_options(args), file_sink(out));
  // export_lines() writes to the sink itself, without an Output, so the final flush is checked
  // here. A failed write is told before a cut.
  if (status == ExportStatus::write_failed || fflush(out) != 0) {
    fprintf(err, "qx-records: writing the output failed\n");
    return kUsage;
  }
  if (status == ExportStatus::cut || f.index->cut()) {
    fprintf(err, "qx-records: %s was cut while it was read\n", args.file.c_str());
    return kUsage;
  }
  return kDone;
}

int run_field(const Args& args, FILE* out, FILE* err) {
  // Made before the input is opened, so a bad expression is reported at once and not after a long
  // pipe has been read.
  FieldExtractor::Made made = FieldExtractor::make(args.field);
  if (!made.extractor) {
    fprintf(err, "qx-records: %s\n", made.error.c_str());
    return kUsage;
  }
  Output output(out, args.encoding);
  FieldCounts counts;
  const int status = each_line(args, err, [&](const StreamLine& line) {
    // Comes before value(), which does the counting, so lines of other sessions do not appear in
    // the skipped message.
    if (args.session && line.session != *args.session) return;
    double value = 0;
    // The number serves only as a test here; what is printed is the text fetched by text().
    if (!made.extractor->value(line.bytes, &value, &counts)) return;
    std::string_view text;
    made.extractor->text(line.bytes, &text);
    // The line's number in the stream, not a count of printed lines: it jumps where lines were
    // skipped or belong to another session.
    if (args.line_numbers) output.text() += std::to_string(line.number) + ' ';
    output.text() += text;
    output.text() += '\n';
    output.maybe_flush();
  });
  // Runs even when each_line() failed, so the fields found before a cut are still written; its
  // status is returned at the end. Skipped lines are only mentioned and do not change the status.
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

// The hits over the records, one line each: the record's number, the hit's
// offset in the record's data and its length; or their number alone.
int run_search(const Args& args, FILE* out, FILE* err) {
  RecordSearch::Made made =
      RecordSearch::make({args.search_kind, SearchScope::records, args.pattern, args.ignore_case});
  if (!made.search) {
    fprintf(err, "qx-records: %s\n", made.error.c_str());
    return kUsage;
  }
  Opened f;
  if (!open_file(args.file, err, &f)) return kUsage;
  // Only digits, blanks and line ends are written, so there is nothing to convert.
  Output output(out, TextEncoding::raw);
  // The hits as count() counts them: in order, not overlapping.
  const CountOutcome found = made.search->each(*f.index, [&](const SearchHit& hit) {
    if (!args.count) {
      char line[80];
      // A hit of 8 bytes that begins at offset 7 of record 6 prints as "6 7 8".
      snprintf(line, sizeof line, "%llu %u %llu\n", static_cast<unsigned long long>(hit.record), hit.offset,
               static_cast<unsigned long long>(hit.length));
      output.text() += line;
      output.maybe_flush();
    }
    return true;
  });
  const uint64_t hits = found.hits;
  const bool cut = found.status == CountOutcome::Status::cut;
  // With --count the callback above writes nothing, so the number is the whole output. It is
  // printed for a cut file too, with status 2.
  if (args.count) output.text() = std::to_string(hits) + "\n";
  if (!output.ok()) {
    fprintf(err, "qx-records: writing the output failed\n");
    return kUsage;
  }
  if (cut || f.index->cut()) {
    fprintf(err, "qx-records: %s was cut while it was read\n", args.file.c_str());
    return kUsage;
  }
  return hits > 0 ? kDone : kBad;
}

}  // namespace
}  // namespace recordfile

// Returns the exit status instead of ending the process, and writes only to the two streams it is
// given.
int records_main(int argc, char** argv, FILE* out, FILE* err) {
  using namespace recordfile;
  // Looked for before parse(), so that help and version work without a valid command. The scan
  // stops at "--", after which "--help" can be a pattern to search for.
  for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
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
  if (args.command == "search") return run_search(args, out, err);
  // Only field is left, as parse() refuses unknown commands. A command added to kCommands needs
  // its own line above, or it would run as field.
  return run_field(args, out, err);
}
