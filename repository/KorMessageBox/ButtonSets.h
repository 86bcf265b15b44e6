// Which buttons a box has: the button sets of the type flags, the
// caller-defined buttons that replace them, and the check box.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace nsKORRepository {

struct KorMessageBoxOptions;

struct SetButton {
  int command;     // the result, also the button's control number
  int text_index;  // entry of the button text table
};

// One set, its buttons from left to right. Escape and the window's Close
// command give 2 in a set with a Cancel button and 1 in the OK-only set 0;
// every other box ignores them.
struct ButtonSet {
  std::vector<SetButton> buttons;
  bool has_cancel = false;
  bool ok_only = false;
};

// The set of bits 0-3 of `type` (10-15 give a lone OK button that ignores
// Escape), with Yes to All after Yes (KMB_YES_ALL) and No to All after No
// (KMB_NO_ALL) in sets 3 and 4.
ButtonSet ButtonSetOf(uint32_t type);

// The 1-based position of the default button in a row of `count` buttons:
// bits 8-11 of `type` plus one; beyond the sixth button, or beyond the
// row, the first.
int DefaultButtonPosition(uint32_t type, int count);

// At most this many caller-defined buttons, numbered KMB_ID_CUSTOM1 up.
inline constexpr int kMaxCustomButtons = 4;
// The caller-defined captions: the options' custom buttons string resource,
// else their custom buttons text (at most 259 characters), split at line
// feeds; empty pieces are skipped and the first four pieces kept.
QStringList CustomButtonCaptions(const KorMessageBoxOptions& options);

// The check box: the first of KMB_CHECK_ASK, KMB_CHECK_TELL and
// KMB_CHECK_SHOW that `type` has.
struct CheckBoxKind {
  uint32_t bit = 0;     // 0: no check box; else the bit added to the result
  int text_index = -1;  // its entry of the button text table
};
CheckBoxKind CheckBoxKindOf(uint32_t type);

}  // namespace nsKORRepository
