/*
 * Lets the user choose between logger and PC Card driver and keeps the controls in step with that
 * choice. The constructor fills the lists from the drivers found and selects the stored values; a
 * click on a radio button stores the choice and goes through applyBackEndChoice again. The socket
 * list depends on the selected driver, so fillSockets has to follow fillDrivers and every later
 * change of driver. The remaining selections reach the settings in accept.
 */
#include "qxpanel/dlgparamsgeneral.h"

#include "cardaccess/kor_protocol.h"
#include "qxpanel/form_lists.h"
#include "qxpanel/settings.h"
#include "ui_dlgparamsgeneral.h"

namespace {

const char* const kLoggerBauds[] = {"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"};

uint16_t socketCount(const DriverListEntry& driver) {
  KorDriverInfo info;
  kor_decode_driver_info(driver.driver_info, &info);
  return info.slot_count;
}

}  // namespace

CDlgParamsGeneral::CDlgParamsGeneral(QWidget* parent)
    : CXDialog(131, parent), ui(std::make_unique<Ui::CDlgParamsGeneral>()) {
  ui->setupUi(this);
  prepareFormLists(this);
  connect(ui->ctl1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->ctl2, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->ctl1007, &QRadioButton::clicked, this, &CDlgParamsGeneral::onUseLogger);
  connect(ui->ctl1008, &QRadioButton::clicked, this, &CDlgParamsGeneral::onUsePcCard);
  connect(ui->ctl1010, &QComboBox::activated, this, &CDlgParamsGeneral::onDriverChosen);

  // Filled before applyBackEndChoice, which selects the stored baudrate in this list.
  for (const char* baud : kLoggerBauds) addEntry(ui->ctl1000, QString::fromLatin1(baud));
  applyBackEndChoice(readSetting(Settings::UseLogger) != 0);
  fillDrivers();
  if (drivers_.empty()) {
    // With no usable driver the logger is stored as the choice at once, even if the dialog is
    // cancelled later.
    writeSetting(Settings::UseLogger, 1);
    applyBackEndChoice(true);
    ui->ctl1008->setEnabled(false);
    PumpMessages();
  } else {
    // Called directly because QComboBox emits activated only for a choice made by the user, not
    // when fillDrivers sets the index.
    fillSockets();
  }
}

CDlgParamsGeneral::~CDlgParamsGeneral() = default;

// Enables the lists of the chosen way, disables the others and selects all four from the settings
// again, so a list choice not yet stored gives way to the stored one. setChecked does not emit
// clicked, so the slots are not entered again.
void CDlgParamsGeneral::applyBackEndChoice(bool logger) {
  ui->ctl1007->setChecked(logger);
  ui->ctl1008->setChecked(!logger);
  ui->ctl1009->setEnabled(logger);
  ui->ctl1000->setEnabled(logger);
  ui->ctl1010->setEnabled(!logger);
  ui->ctl1011->setEnabled(!logger);
  ui->ctl1010->SelectExact(readSetting(Settings::PCMCIADriver));
  ui->ctl1011->SelectNumber(readSetting(Settings::PCMCIASocket), "%u");
  ui->ctl1009->SelectExact(readSetting(Settings::LgrPort));
  ui->ctl1000->SelectNumber(readSetting(Settings::LgrBaud), "%u");
}

void CDlgParamsGeneral::fillDrivers() {
  ui->ctl1010->clear();
  drivers_.clear();
  DriverListEntry entry;
  for (bool found = driver_list_first(&entry); found; found = driver_list_next(&entry)) {
    if (socketCount(entry) == 0) continue;
    drivers_.push_back(entry);
    // The entry carries its index in drivers_, since skipped drivers leave no gap there: if the
    // first of three has no sockets, the other two get 0 and 1.
    addEntry(ui->ctl1010, QString::fromLocal8Bit(entry.device_name), int(drivers_.size() - 1));
  }
  if (drivers_.empty()) return;
  // The stored driver by its exact name (case matters), else the first.
  const int stored =
      ui->ctl1010->findText(readSetting(Settings::PCMCIADriver), Qt::MatchExactly | Qt::MatchCaseSensitive);
  ui->ctl1010->setCurrentIndex(stored >= 0 ? stored : 0);
}

void CDlgParamsGeneral::fillSockets() {
  const int index = ui->ctl1010->currentIndex();
  // The index is -1 while nothing is selected; the socket list then stays as it is.
  if (index < 0) return;
  const DriverListEntry& driver = drivers_[size_t(ui->ctl1010->itemData(index).toInt())];
  const int sockets = socketCount(driver);
  ui->ctl1011->clear();
  // Sockets count from 0, so a driver with two of them offers 0 and 1.
  for (int socket = 0; socket < sockets; ++socket) addEntry(ui->ctl1011, QString::number(socket));
  ui->ctl1011->SelectNumber(readSetting(Settings::PCMCIASocket), "%u");
}

void CDlgParamsGeneral::onUseLogger() {
  writeSetting(Settings::UseLogger, 1);
  applyBackEndChoice(true);
}

void CDlgParamsGeneral::onUsePcCard() {
  writeSetting(Settings::UseLogger, 0);
  applyBackEndChoice(false);
}

void CDlgParamsGeneral::onDriverChosen() { fillSockets(); }

void CDlgParamsGeneral::accept() {
  writeSetting(Settings::PCMCIADriver, ui->ctl1010->GetSelectedText());
  writeSetting(Settings::PCMCIASocket, ui->ctl1011->GetSelectedNumber(10));
  writeSetting(Settings::LgrPort, ui->ctl1009->GetSelectedText());
  writeSetting(Settings::LgrBaud, ui->ctl1000->GetSelectedNumber(10));
  writeSetting(Settings::Review, 0);
  CXDialog::accept();
}
