// qx-records-bench FILE: times the record file reader on FILE the way the
// viewer uses it and prints one line per step:
//   open, the first 1,000 records indexed (what the viewer shows first),
//   the whole index, the overview, the line index, and searches over the
//   whole file (text, hex and a regular expression, over the records and
//   over the stream), then the peak memory of the process and the budget
//   of 64 MiB + 16 bytes per record.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "recordfile/line_index.h"
#include "recordfile/mapped_file.h"
#include "recordfile/overview.h"
#include "recordfile/record_search.h"

using namespace recordfile;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_kib() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: qx-records-bench FILE\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  MappedFile::Opened opened = MappedFile::open(argv[1]);
  if (!opened.file) {
    fprintf(stderr, "%s\n", opened.error.c_str());
    return 2;
  }
  RecordIndex index(*opened.file, detect_file_kind(*opened.file));
  while (index.count() < 1000 && index.step(1 << 16)) {
  }
  printf("first rows: %.3f s (%llu records)\n", seconds_since(start), static_cast<unsigned long long>(index.count()));
  index.build();
  printf("index: %.3f s (%llu records)\n", seconds_since(start), static_cast<unsigned long long>(index.count()));
  Overview overview;
  build_overview(index, argv[1], &overview);
  const double index_and_overview = seconds_since(start);
  printf("index + overview: %.3f s (%llu sessions, %llu errors, %llu bad)\n", index_and_overview,
         static_cast<unsigned long long>(overview.session_total), static_cast<unsigned long long>(overview.error_total),
         static_cast<unsigned long long>(overview.bad_total));

  auto lines_start = std::chrono::steady_clock::now();
  LineIndex lines(index);
  lines.build();
  printf("line index: %.3f s (%llu lines)\n", seconds_since(lines_start),
         static_cast<unsigned long long>(lines.count()));

  const SearchQuery queries[] = {
      {SearchKind::text, SearchScope::records, "never there"},
      {SearchKind::hex, SearchScope::records, "DE AD BE EF 00"},
      {SearchKind::regex, SearchScope::records, "x{3}y{3}z"},
      {SearchKind::text, SearchScope::stream, "never there"},
      {SearchKind::text, SearchScope::stream, "never there", true},
      {SearchKind::regex, SearchScope::stream, "x{3}y{3}z"},
  };
  double slowest = 0;
  for (const SearchQuery& q : queries) {
    auto made = RecordSearch::make(q);
    auto t = std::chrono::steady_clock::now();
    const CountOutcome count = made.search->count(index);
    const double s = seconds_since(t);
    slowest = std::max(slowest, s);
    printf("search %-5s %-7s%s \"%s\": %.3f s (%llu hits)\n",
           q.kind == SearchKind::text  ? "text"
           : q.kind == SearchKind::hex ? "hex"
                                       : "regex",
           q.scope == SearchScope::records ? "records" : "stream", q.ignore_case ? " caseless" : "", q.pattern.c_str(),
           s, static_cast<unsigned long long>(count.hits));
  }
  const long peak = peak_kib();
  const double budget = 64.0 * 1024 + 16.0 * double(index.count()) / 1024;
  printf("peak memory: %ld KiB (budget %.0f KiB: 64 MiB + 16 bytes per record)\n", peak, budget);
  printf("targets: index + overview %s 2 s, slowest search %s 1.5 s, memory %s budget\n",
         index_and_overview <= 2 ? "<=" : "OVER", slowest <= 1.5 ? "<=" : "OVER",
         double(peak) <= budget ? "<=" : "OVER");
  return 0;
}
