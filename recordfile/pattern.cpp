/*
 * Wraps PCRE2: make compiles an expression once, with JIT code where that works, and find runs it
 * over bytes. The compiled code is held in Impl and only read by find, which writes its results to
 * match data kept per thread.
 */
#include "recordfile/pattern.h"

// Must come before the PCRE2 header, which uses it to map the plain pcre2_ names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>

namespace recordfile {

struct Pattern::Impl {
  pcre2_code* code = nullptr;
  bool jit = false;
  unsigned groups = 0;
  // Also frees the JIT code, which belongs to the compiled pattern.
  ~Impl() {
    if (code != nullptr) pcre2_code_free(code);
  }
};

namespace {

// Match data per thread, grown to the largest pattern used on it: one
// allocation per thread instead of one per match.
struct MatchData {
  pcre2_match_data* data = nullptr;
  uint32_t pairs = 0;
  ~MatchData() {
    if (data != nullptr) pcre2_match_data_free(data);
  }
  pcre2_match_data* for_groups(unsigned groups) {
    // Pair 0 is the whole match, so a pattern with 2 groups needs 3 pairs. If creation fails, data
    // stays null and the next call tries again.
    if (data == nullptr || pairs < groups + 1) {
      if (data != nullptr) pcre2_match_data_free(data);
      pairs = groups + 1;
      data = pcre2_match_data_create(pairs, nullptr);
    }
    return data;
  }
};
thread_local MatchData t_match;

}  // namespace

Pattern::Made Pattern::make(std::string_view expression, bool ignore_case) {
  Made made;
  int error = 0;
  PCRE2_SIZE at = 0;
  // No UTF mode: recorded bytes are matched as bytes.
  const uint32_t options = ignore_case ? PCRE2_CASELESS : 0;
  // The length is passed along, so the expression needs no terminating null.
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), options, &error, &at, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    char text[320];
    snprintf(text, sizeof text, "bad regular expression at %zu: %s", size_t(at), reinterpret_cast<char*>(message));
    made.error = text;
    return made;
  }
  // std::make_unique cannot reach the private constructor.
  std::unique_ptr<Pattern> pattern(new Pattern());
  pattern->impl_ = std::make_unique<Impl>();
  pattern->impl_->code = code;
  // A failure here is no error: find then uses the interpreter, pcre2_match.
  pattern->impl_->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  pattern->impl_->groups = groups;
  made.pattern = std::move(pattern);
  return made;
}

Pattern::~Pattern() = default;

unsigned Pattern::groups() const { return impl_->groups; }

bool Pattern::find(std::string_view subject, size_t from, Span* whole, unsigned group, Span* group_span) const {
  // `from` equal to the size is allowed, since an empty match may lie at the very end.
  if (from > subject.size()) return false;
  pcre2_match_data* data = t_match.for_groups(impl_->groups);
  if (data == nullptr) return false;
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  // pcre2_jit_match leaves out the argument checks that pcre2_match makes, so the check of `from`
  // above is needed.
  const int rc = impl_->jit ? pcre2_jit_match(impl_->code, text, subject.size(), from, 0, data, nullptr)
                            : pcre2_match(impl_->code, text, subject.size(), from, 0, data, nullptr);
  if (rc < 0) return false;  // no match, or the match limit was reached
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
  whole->begin = vector[0];
  whole->end = vector[1] < vector[0] ? vector[0] : vector[1];  // \K may put the start after the end
  whole->set = true;
  if (group_span != nullptr && group > 0) {
    *group_span = Span();
    // Group n has its start at 2n and its end at 2n + 1. A group that took no part holds
    // PCRE2_UNSET and keeps the cleared span.
    if (group <= impl_->groups && vector[2 * group] != PCRE2_UNSET) {
      group_span->begin = vector[2 * group];
      group_span->end = vector[2 * group + 1];
      group_span->set = true;
    }
  }
  return true;
}

}  // namespace recordfile
