// Edit > Go To (Ctrl+G): a record number, a line number of the stream or
// a file offset, typed in decimal or as 0x and hex digits. OK is enabled
// only for a number within the file (the limits given by the window).
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class CGoToDialog;
}

class CGoToDialog : public QDialog {
  Q_OBJECT

 public:
  enum Target { Record = 0, Line = 1, Offset = 2 };

  explicit CGoToDialog(QWidget* parent = nullptr);
  ~CGoToDialog() override;

  // The counts of records and lines and the file's size; a target whose
  // count is 0 cannot be chosen.
  void setLimits(uint64_t records, uint64_t lines, uint64_t fileSize);
  void setTarget(Target target);
  Target target() const;
  // The number typed, when it is one within its limit.
  std::optional<uint64_t> number() const;

  // "123" or "0x7B" as a number; nullopt for anything else.
  static std::optional<uint64_t> parseNumber(const QString& text);

 private:
  void check();

  std::unique_ptr<Ui::CGoToDialog> ui;
  uint64_t limits_[3] = {0, 0, 0};
};
