// The about dialog (template 100): the program's name and its version, as
// the program file's version record gives it ("Version: 2.2.0.0").
#pragma once

#include <memory>

#include "repository/CVersionInfo.h"
#include "repository/CXDialog.h"

namespace Ui {
class CAboutDlg;
}

class CAboutDlg : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

 private:
  std::unique_ptr<Ui::CAboutDlg> ui;
  // The running program's version record, read at construction.
  nsKORRepository::CVersionInfo version_;
};
