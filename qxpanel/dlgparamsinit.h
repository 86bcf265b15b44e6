// The Primer settings dialog (template 130): the recording parameters that
// a preparation writes onto the card. OK stores the selected entries and
// the time-out (a decimal number that Primer takes, 10 to 10000; other text
// is refused with a message that gives the range, and the dialog stays
// open), and clears Review.
#pragma once

#include <cstdint>
#include <memory>

#include "qxpanel/help.h"
#include "repository/CXDialog.h"

namespace Ui {
class CDlgParamsInit;
}

class CDlgParamsInit : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CDlgParamsInit(QWidget* parent = nullptr);
  ~CDlgParamsInit() override;

  void accept() override;

 private:
  HelpContextScope help_{kHelpPrimerSettings};
  std::unique_ptr<Ui::CDlgParamsInit> ui;
};
