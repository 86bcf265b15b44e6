// Local stand-ins for the UI support library's combo box and process
// launcher (not on this branch yet), with the meaning the front end relies
// on. They go when the library has them.
#pragma once

#include <QComboBox>
#include <QString>
#include <cstdint>

namespace nsKORRepository {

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

class CProcess {
 public:
  CProcess(const char* application, const QString& commandLine) : commandLine_(commandLine) {}
  virtual ~CProcess() = default;
  bool Start();

 private:
  QString commandLine_;
};

}  // namespace nsKORRepository
