// The Harvest settings dialog (template 132): the record file name
// proposed for a reading, its format and filter, the time stamp and the
// comment and option files. OK stores them and clears Review; "...."
// chooses the file name with the save-file dialog.
#pragma once

#include <memory>

#include "qxpanel/help.h"
#include "repository/CXDialog.h"

namespace Ui {
class CDlgParamsRead;
}

class CDlgParamsRead : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CDlgParamsRead(QWidget* parent = nullptr);
  ~CDlgParamsRead() override;

  void accept() override;

 private slots:
  void onBrowse();

 private:
  HelpContextScope help_{kHelpHarvestSettings};
  std::unique_ptr<Ui::CDlgParamsRead> ui;
};
