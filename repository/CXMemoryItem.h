// One control of a dialog built from an item list (CXMemoryTemplate): its
// kind, style, rectangle in dialog units, control number and caption.
#pragma once

#include <QString>
#include <cstdint>

#include "repository/DialogUnits.h"

namespace nsKORRepository {

// Control kinds, by the predefined control class numbers. A check box is
// asked for as kCheckBoxKind and kept as a button with the check-box style.
inline constexpr int kButtonKind = 0x80;
inline constexpr int kEditKind = 0x81;
inline constexpr int kStaticKind = 0x82;
inline constexpr int kCheckBoxKind = 0x83;

// Control styles the item list gives its controls.
inline constexpr std::uint32_t kPushButtonStyle = 0x50010000;         // child, visible, tab stop, push button
inline constexpr std::uint32_t kDefaultPushButtonStyle = 0x50010001;  // ... default push button
inline constexpr std::uint32_t kEditStyle = 0x50010004;               // child, visible, tab stop, multi-line
inline constexpr std::uint32_t kStaticStyle = 0x50000000;             // child, visible, left-aligned text
inline constexpr std::uint32_t kCheckBoxStyle = 0x50010003;           // child, visible, tab stop, auto check box

class CXMemoryItem {
 public:
  CXMemoryItem(int kind, std::uint32_t style, int id, const DialogRect& rect, const QString& caption);
  virtual ~CXMemoryItem();

  bool IsPushButton() const { return kind == kButtonKind && (style & 0xF) <= 1; }
  bool IsCheckBox() const { return kind == kButtonKind && (style & 0xF) == 3; }

  int kind;             // class number: kButtonKind, kEditKind or kStaticKind
  std::uint32_t style;  // one of the styles above
  int id;               // control number, the command of a button
  DialogRect rect;      // position and size in dialog units
  QString caption;      // empty when none was given
};

}  // namespace nsKORRepository
