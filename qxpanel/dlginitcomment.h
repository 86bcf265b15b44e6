// The comment dialog (template 138), asked before every preparation: it
// offers the stored comment, and OK stores the entered one unless it is
// empty (an empty field keeps the stored comment, which the preparation
// then writes).
#pragma once

#include <memory>

#include "qxpanel/help.h"
#include "repository/CXDialog.h"

namespace Ui {
class CDlgInitComment;
}

class CDlgInitComment : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CDlgInitComment(QWidget* parent = nullptr);
  ~CDlgInitComment() override;

  void accept() override;

 private:
  HelpContextScope help_{kHelpComment};
  std::unique_ptr<Ui::CDlgInitComment> ui;
};
