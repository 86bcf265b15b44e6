#include "qxpanel/dlgparamsgeneral.h"

#include "cardaccess/kor_protocol.h"
#include "qxpanel/access_keys.h"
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
  keepAccessKeysOutOfFields(this);
  prepareFormLists(this);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->useLoggerButton, &QRadioButton::clicked, this, &CDlgParamsGeneral::onUseLogger);
  connect(ui->usePcCardButton, &QRadioButton::clicked, this, &CDlgParamsGeneral::onUsePcCard);
  connect(ui->driverBox, &QComboBox::activated, this, &CDlgParamsGeneral::onDriverChosen);

  for (const char* baud : kLoggerBauds) addEntry(ui->baudRateBox, QString::fromLatin1(baud));
  applyBackEndChoice(readSetting(Settings::UseLogger) != 0);
  fillDrivers();
  if (drivers_.empty()) {
    writeSetting(Settings::UseLogger, 1);
    applyBackEndChoice(true);
    ui->usePcCardButton->setEnabled(false);
    PumpMessages();
  } else {
    fillSockets();
  }
}

CDlgParamsGeneral::~CDlgParamsGeneral() = default;

void CDlgParamsGeneral::applyBackEndChoice(bool logger) {
  ui->useLoggerButton->setChecked(logger);
  ui->usePcCardButton->setChecked(!logger);
  ui->portBox->setEnabled(logger);
  ui->baudRateBox->setEnabled(logger);
  ui->driverBox->setEnabled(!logger);
  ui->socketBox->setEnabled(!logger);
  ui->driverBox->SelectExact(readSetting(Settings::PCMCIADriver));
  ui->socketBox->SelectNumber(readSetting(Settings::PCMCIASocket), "%u");
  ui->portBox->SelectExact(readSetting(Settings::LgrPort));
  ui->baudRateBox->SelectNumber(readSetting(Settings::LgrBaud), "%u");
}

void CDlgParamsGeneral::fillDrivers() {
  ui->driverBox->clear();
  drivers_.clear();
  DriverListEntry entry;
  for (bool found = driver_list_first(&entry); found; found = driver_list_next(&entry)) {
    if (socketCount(entry) == 0) continue;
    drivers_.push_back(entry);
    addEntry(ui->driverBox, QString::fromLocal8Bit(entry.device_name), int(drivers_.size() - 1));
  }
  if (drivers_.empty()) return;
  // The stored driver by its exact name (case matters), else the first.
  const int stored =
      ui->driverBox->findText(readSetting(Settings::PCMCIADriver), Qt::MatchExactly | Qt::MatchCaseSensitive);
  ui->driverBox->setCurrentIndex(stored >= 0 ? stored : 0);
}

void CDlgParamsGeneral::fillSockets() {
  const int index = ui->driverBox->currentIndex();
  if (index < 0) return;
  const DriverListEntry& driver = drivers_[size_t(ui->driverBox->itemData(index).toInt())];
  const int sockets = socketCount(driver);
  ui->socketBox->clear();
  for (int socket = 0; socket < sockets; ++socket) addEntry(ui->socketBox, QString::number(socket));
  ui->socketBox->SelectNumber(readSetting(Settings::PCMCIASocket), "%u");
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
  writeSetting(Settings::PCMCIADriver, ui->driverBox->GetSelectedText());
  writeSetting(Settings::PCMCIASocket, ui->socketBox->GetSelectedNumber(10));
  writeSetting(Settings::LgrPort, ui->portBox->GetSelectedText());
  writeSetting(Settings::LgrBaud, ui->baudRateBox->GetSelectedNumber(10));
  writeSetting(Settings::Review, 0);
  CXDialog::accept();
}
