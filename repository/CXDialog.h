// The base class of every dialog of the desktop front end: a QDialog that
// knows the number of its dialog template, so that a derived dialog can be
// shown modal or created modeless from the same number.
#pragma once

#include <QDialog>

namespace nsKORRepository {

class CXDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CXDialog(int templateId, QWidget* parent = nullptr);
  ~CXDialog() override;

  int TemplateId() const { return m_templateId; }

  // Processes every event pending for the calling thread, those that the
  // processing itself posts among them, and returns when none is left; it
  // never waits for one. Lets the windows paint at once while the thread
  // works, for instance right after a progress window was shown.
  static void PumpMessages();

 private:
  const int m_templateId;
};

}  // namespace nsKORRepository
