// The comment dialog (template 138), asked before every preparation: it
// offers the stored comment, and OK stores the entered one unless it is
// empty (an empty field keeps the stored comment, which the preparation
// then writes). A comment longer than the card holds (65535 bytes) is
// refused with a message, and the dialog stays open. It is wide enough for
// its whole title.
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
  void fitTitle();

  HelpContextScope help_{kHelpComment};
  std::unique_ptr<Ui::CDlgInitComment> ui;
};
