// The message box's button text table: 19 entries, each with the number of
// the string resource that may replace it and its default text. The "&"
// marks a button's access key.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace nsKORRepository {

struct KorMessageBoxOptions;

inline constexpr int kButtonTextCount = 19;
// At most this many characters of a button text are used.
inline constexpr int kButtonTextMaxChars = 99;

// Table indexes.
enum ButtonTextIndex {
  kTextAbort = 0,
  kTextCancel = 1,
  kTextContinue = 2,
  kTextDontAsk = 3,
  kTextDontTell = 4,
  kTextDontShow = 5,
  kTextHelp = 6,
  kTextIgnore = 7,
  kTextIgnoreAll = 8,
  kTextNo = 9,
  kTextNoAll = 10,
  kTextOk = 11,
  kTextReport = 12,
  kTextRetry = 13,
  kTextSkip = 14,
  kTextSkipAll = 15,
  kTextTryAgain = 16,
  kTextYes = 17,
  kTextYesAll = 18,
};

struct ButtonTextEntry {
  int string_number;
  const char* default_text;
};

extern const std::array<ButtonTextEntry, kButtonTextCount> kButtonTextTable;

using ButtonTextList = std::array<QString, kButtonTextCount>;

// The texts one box shows: the defaults; entry 12 from the report caption
// (its string resource, else its text) when one is given; then either the
// caller's non-empty custom texts (with use_custom_texts) or, unless `type`
// has KMB_NO_STRING_RESOURCES, the string resources of the options' string
// module for every entry but 12. Each text holds at most 99 characters.
ButtonTextList ButtonTexts(uint32_t type, const KorMessageBoxOptions& options);

}  // namespace nsKORRepository
