// Local stand-ins for the UI support library's dialog base class, combo
// box, window position, version, process and temporary-file helpers (not
// on this branch yet), with the meaning the front end relies on. They go
// when the library has them.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QString>
#include <cstdint>

namespace nsKORRepository {

class CXDialog : public QDialog {
 public:
  CXDialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {}
  int templateId() const { return templateId_; }
  // Dispatches every pending event of the thread, then returns.
  static void PumpMessages();

 private:
  int templateId_;
};

class CXComboBox : public QComboBox {
 public:
  explicit CXComboBox(QWidget* parent = nullptr);
  // Selects the entry whose text equals `text` without regard to case;
  // false (selection unchanged) when there is none.
  bool SelectExact(const QString& text);
  bool SelectNumber(uint32_t value, const char* format = "%u");
  // The selected entry's text (typed text that selects no entry gives "").
  QString GetSelectedText();
  uint32_t GetSelectedNumber(int base = 10);

 private:
  bool typed_ = false;
};

class CPersistentScreenPos {
 public:
  explicit CPersistentScreenPos(const QString& prefix) : prefix_(prefix) {}
  virtual ~CPersistentScreenPos() = default;
  void RestorePosition(QWidget* window);
  void SavePosition(QWidget* window);

 private:
  QString prefix_;
};

class CProcess {
 public:
  CProcess(const char* application, const QString& commandLine) : commandLine_(commandLine) {}
  virtual ~CProcess() = default;
  bool Start();

 private:
  QString commandLine_;
};

// A new empty file "Tmp..." in the temporary folder; its full name.
QString MakeTempFileName();

}  // namespace nsKORRepository
