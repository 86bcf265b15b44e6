// The General settings dialog (template 131): how the card is reached,
// through the logger on a COM port, through a PC Card driver, or with a
// card reader.
//
// The radio buttons store the choice at once (a later Cancel keeps it);
// OK stores the lists, whichever way is chosen, and clears Review.
//
// The PC Card drivers are probed in a thread of the dialog's own while the
// dialog is already shown ("looking for PC Card drivers…"), so that a
// driver that does not answer keeps nothing waiting; until they are known,
// and when none answers, the stored driver and socket stay as they are
// and so does the stored choice. The card readers come from UDisks2
// (card_readers.h), listed afresh whenever one comes or goes; a stored
// reader that is not there is shown as not connected.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "cardaccess/driver_list.h"
#include "qxpanel/card_readers.h"
#include "qxpanel/help.h"
#include "qxpanel/settings.h"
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

  // True once the PC Card drivers have been probed.
  bool driversProbed() const { return probed_; }

 private slots:
  void onUseLogger();
  void onUsePcCard();
  void onUseCardReader();
  void onDriverChosen();
  void fillCardReaders();

 private:
  void applyBackEndChoice(CardWay way);
  void driversFound(const std::vector<DriverListEntry>& drivers);
  void fillSockets();

  HelpContextScope help_{kHelpGeneralSettings};
  std::unique_ptr<Ui::CDlgParamsGeneral> ui;
  // The drivers behind the Driver entries; each entry holds its index here.
  std::vector<DriverListEntry> drivers_;
  bool probed_ = false;
  std::atomic<bool> stopProbe_{false};
  std::thread probe_;
  CardReaderList readers_;
};
