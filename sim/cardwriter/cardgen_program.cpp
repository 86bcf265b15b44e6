// qx-cardgen: makes card images for demos, tests and benchmarks.
//
//   qx-cardgen prepare <image> --sectors N [--master X] [--comment FILE] [--overwrite-old]
//   qx-cardgen record <image> <datafile> [--max-record L] [--seed S]
//   qx-cardgen random <image> --sectors N --seed S [--master X]
//
// prepare makes a card image as the preparation leaves it; record records
// the bytes of a file onto such a card as the logger would (a CTRL start
// record, then DATA records of mixed lengths); random makes a card filled to
// the end with DATA and CTRL records of lengths 1 to 500.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sim/cardwriter/card_writer.h"

namespace {

using cardwriter::CardPlan;
using cardwriter::CardWriter;
using cardwriter::ImageFileSink;

// Version byte of the CTRL start records this tool writes (V2.3).
constexpr uint8_t kLoggerVersion = 0x23;

const char kUsage[] =
    "usage: qx-cardgen prepare <image> --sectors N [--master X] [--comment FILE] [--overwrite-old]\n"
    "       qx-cardgen record <image> <datafile> [--max-record L] [--seed S]\n"
    "       qx-cardgen random <image> --sectors N --seed S [--master X]\n";

int fail(const std::string& text) {
  std::fprintf(stderr, "qx-cardgen: %s\n", text.c_str());
  return 1;
}

int usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

// A 32-bit number in decimal or 0x hexadecimal; false for anything else.
bool parse_u32(const char* text, uint32_t* value) {
  if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *value = uint32_t(v);
  return true;
}

// Record lengths and types from a seed, the same on every machine.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t between(uint32_t low, uint32_t high) { return low + uint32_t(next() % (high - low + 1)); }
};

struct Args {
  std::vector<std::string> positional;
  uint32_t sectors = 0;
  bool have_sectors = false;
  uint32_t master = 0;
  bool have_master = false;
  std::string comment;
  bool overwrite_old = false;
  uint32_t max_record = 500;
  uint32_t seed = 1;
  bool have_seed = false;
};

bool parse_args(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](uint32_t* out) {
      if (i + 1 >= argc || !parse_u32(argv[i + 1], out)) {
        *error = arg + " needs a number";
        return false;
      }
      ++i;
      return true;
    };
    if (arg == "--sectors") {
      if (!number(&args->sectors)) return false;
      args->have_sectors = true;
    } else if (arg == "--master") {
      if (!number(&args->master)) return false;
      args->have_master = true;
    } else if (arg == "--seed") {
      if (!number(&args->seed)) return false;
      args->have_seed = true;
    } else if (arg == "--max-record") {
      if (!number(&args->max_record)) return false;
      if (args->max_record < 1 || args->max_record > kMaxRecordLength) {
        *error = "--max-record must be between 1 and 500";
        return false;
      }
    } else if (arg == "--comment") {
      if (i + 1 >= argc) {
        *error = "--comment needs a file name";
        return false;
      }
      args->comment = argv[++i];
    } else if (arg == "--overwrite-old") {
      args->overwrite_old = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg;
      return false;
    } else {
      args->positional.push_back(arg);
    }
  }
  return true;
}

bool read_whole_file(const std::string& path, std::string* data, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) data->append(buffer, got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) *error = "cannot read " + path;
  return ok;
}

// Creates the image and prepares it; the master number defaults to the time.
int prepare_image(const std::string& image, const Args& args, const std::string& comment_data,
                  std::unique_ptr<ImageFileSink>* sink_out) {
  CardPlan plan;
  plan.sectors = args.sectors;
  plan.master_number = args.have_master ? args.master : uint32_t(std::time(nullptr));
  plan.overwrite_old = args.overwrite_old;
  plan.comment = comment_data;
  std::string error;
  auto sink = ImageFileSink::create(image, args.sectors, &error);
  if (!sink) return fail(error);
  if (!cardwriter::prepare_card(*sink, plan, &error)) return fail(error);
  *sink_out = std::move(sink);
  return 0;
}

int run_prepare(const Args& args) {
  if (args.positional.size() != 1 || !args.have_sectors) return usage();
  std::string comment;
  std::string error;
  if (!args.comment.empty()) {
    if (!read_whole_file(args.comment, &comment, &error)) return fail(error);
    if (comment.size() > kCommentMax) return fail("comment file too large (max. 65535 bytes)");
  }
  std::unique_ptr<ImageFileSink> sink;
  if (int rc = prepare_image(args.positional[0], args, comment, &sink)) return rc;
  if (!sink->flush()) return fail("writing " + args.positional[0]);
  return 0;
}

int run_record(const Args& args) {
  if (args.positional.size() != 2) return usage();
  std::string error;
  std::string data;
  if (!read_whole_file(args.positional[1], &data, &error)) return fail(error);
  auto sink = ImageFileSink::open(args.positional[0], &error);
  if (!sink) return fail(error);
  CardWriter writer(*sink);
  if (!writer.open()) return fail(args.positional[0] + ": " + writer.error());
  writer.set_keep_records(false);
  writer.set_sync_every_record(true);  // partial states as the logger writes them

  Random random{args.seed};
  size_t records = 0;
  size_t done = 0;
  bool ok = writer.append_start(kLoggerVersion);
  if (ok) ++records;
  while (ok && done < data.size()) {
    const size_t length = std::min<size_t>(random.between(1, args.max_record), data.size() - done);
    ok = writer.append(kRecordData, reinterpret_cast<const uint8_t*>(data.data()) + done, length);
    if (ok) {
      done += length;
      ++records;
    }
  }
  if (!writer.finish()) return fail(writer.error());
  if (!ok && !writer.full()) return fail(writer.error());
  std::printf("%zu records, %zu of %zu bytes, newest sector %lu\n", records, done, data.size(),
              (unsigned long)writer.newest_sector());
  if (!ok) return fail("card is full");
  return 0;
}

int run_random(const Args& args) {
  // The card is filled until it is full, which a ring never is.
  if (args.positional.size() != 1 || !args.have_sectors || !args.have_seed || args.overwrite_old) return usage();
  std::unique_ptr<ImageFileSink> sink;
  if (int rc = prepare_image(args.positional[0], args, std::string(), &sink)) return rc;
  CardWriter writer(*sink);
  if (!writer.open()) return fail(writer.error());
  writer.set_keep_records(false);

  Random random{args.seed};
  // Record data are cut from a pool of random bytes at random places.
  std::vector<uint8_t> pool(1u << 16);
  for (uint8_t& b : pool) b = uint8_t(random.next() >> 17);
  size_t records = 0;
  uint64_t bytes = 0;
  for (;;) {
    const uint32_t pick = random.between(0, 99);
    bool ok;
    if (pick < 3) {
      ok = writer.append_error(uint8_t(random.next()));
    } else if (pick < 5) {
      ok = writer.append_start(kLoggerVersion);
    } else {
      const uint32_t length = random.between(1, kMaxRecordLength);
      const uint32_t from = random.between(0, uint32_t(pool.size() - length));
      ok = writer.append(kRecordData, pool.data() + from, length);
      if (ok) bytes += length;
    }
    if (!ok) break;
    ++records;
  }
  if (!writer.full()) return fail(writer.error());
  if (!writer.finish()) return fail(writer.error());
  std::printf("%zu records, %llu data bytes, newest sector %lu\n", records, (unsigned long long)bytes,
              (unsigned long)writer.newest_sector());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Args args;
  std::string error;
  if (!parse_args(argc, argv, &args, &error)) return fail(error);
  if (command == "prepare") return run_prepare(args);
  if (command == "record") return run_record(args);
  if (command == "random") return run_random(args);
  return usage();
}
