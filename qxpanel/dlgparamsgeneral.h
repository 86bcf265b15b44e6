// The General settings dialog (template 131): how the card is reached,
// through the logger on a COM port or through a PC Card driver.
//
// The radio buttons store UseLogger at once (a later Cancel keeps it);
// OK stores the four lists, whichever way is chosen, and clears Review.
// Without a driver that answers and has sockets, only the logger can be
// chosen.
#pragma once

#include <memory>
#include <vector>

#include "cardaccess/driver_list.h"
#include "qxpanel/help.h"
#include "repository/CXDialog.h"

namespace Ui {
class CDlgParamsGeneral;
}

class CDlgParamsGeneral : public nsKORRepository::CXDialog {
  Q_OBJECT

 public:
  explicit CDlgParamsGeneral(QWidget* parent = nullptr);
  ~CDlgParamsGeneral() override;

  void accept() override;

 private slots:
  void onUseLogger();
  void onUsePcCard();
  void onDriverChosen();

 private:
  void applyBackEndChoice(bool logger);
  void fillDrivers();
  void fillSockets();

  HelpContextScope help_{kHelpGeneralSettings};
  std::unique_ptr<Ui::CDlgParamsGeneral> ui;
  // The drivers behind the Driver entries; each entry holds its index here.
  std::vector<DriverListEntry> drivers_;
};
