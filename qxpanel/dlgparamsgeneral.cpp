/*
 * Sets how the card is reached and stores the lists behind each way. The constructor fills the
 * ports and baud rates, selects the stored values and starts a thread that probes the PC Card
 * drivers. That thread touches no widget: it queues a call to driversFound(), which fills the
 * driver list and then the sockets. Card readers take their own path, through fillCardReaders() at
 * the start and on each change signal.
 */
#include "qxpanel/dlgparamsgeneral.h"

#include "cardaccess/kor_protocol.h"
#include "cardaccess/kor_transport.h"
#include "cardaccess/serial_devices.h"
#include "qxpanel/access_keys.h"
#include "qxpanel/form_lists.h"
#include "qxpanel/stored_choice.h"
#include "ui_dlgparamsgeneral.h"

namespace {

const char* const kLoggerBauds[] = {"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"};

uint16_t socketCount(const DriverListEntry& driver) {
  KorDriverInfo info;
  kor_decode_driver_info(driver.driver_info, &info);
  return info.slot_count;
}

// The drivers that answer and have sockets, as the dialog's thread finds
// them; stops early once `stop` is set.
std::vector<DriverListEntry> probeDrivers(const std::atomic<bool>& stop) {
  // The loop looks at the flag only between drivers, so the transport gets it too; otherwise a
  // wait on a silent driver could hold up the destructor's join().
  kor_set_thread_stop(&stop);
  std::vector<DriverListEntry> found;
  DriverListEntry entry;
  for (bool more = driver_list_first(&entry); more && !stop; more = driver_list_next(&entry)) {
    if (socketCount(entry) != 0) found.push_back(entry);
  }
  // The flag is a member of the dialog, so the thread gives up its pointer before it returns.
  kor_set_thread_stop(nullptr);
  return found;
}

// The serial devices present, after COM1 to COM9: each by its path (a USB
// adapter by its /dev/serial/by-id name, which names the adapter), which is
// what LgrPort stores; the kernel's name shows as the entry's tip.
void addSerialDevices(QComboBox* box) {
  for (const SerialDeviceEntry& device : list_serial_devices(serial_root())) {
    addEntry(box, QString::fromLocal8Bit(device.path.c_str()));
    box->setItemData(box->count() - 1, QString::fromLocal8Bit(device.label.c_str()), Qt::ToolTipRole);
  }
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
  connect(ui->useCardReaderButton, &QRadioButton::clicked, this, &CDlgParamsGeneral::onUseCardReader);
  connect(ui->driverBox, &QComboBox::activated, this, &CDlgParamsGeneral::onDriverChosen);
  connect(&readers_, &CardReaderList::changed, this, &CDlgParamsGeneral::fillCardReaders);

  addSerialDevices(ui->portBox);
  for (const char* baud : kLoggerBauds) addEntry(ui->baudRateBox, QString::fromLatin1(baud));
  // The ports and baud rates must be listed by now, or the stored values would have no entry to
  // match. The drivers follow in driversFound().
  applyBackEndChoice(storedCardWay());
  fillCardReaders();
  probe_ = std::thread([this] {
    std::vector<DriverListEntry> found = probeDrivers(stopProbe_);
    if (stopProbe_) return;
    // Queued, so that driversFound() runs in the dialog's thread, where widgets may be used, on
    // its own copy of the result. With the dialog as context, Qt discards a call still pending
    // when the dialog goes.
    QMetaObject::invokeMethod(
        this, [this, found] { driversFound(found); }, Qt::QueuedConnection);
  });
}

// The probe ends within one wait slice of the driver transport once told.
CDlgParamsGeneral::~CDlgParamsGeneral() {
  // The flag comes before join(), or closing would wait for the whole probe. The join must stay:
  // the thread uses this object, and destroying a joinable std::thread ends the program.
  stopProbe_ = true;
  probe_.join();
}

// Also selects the stored values in the lists again, so a click on a radio button can replace a
// list choice that OK has not saved yet. setChecked() emits no clicked(), so the onUse slots do
// not run from here.
void CDlgParamsGeneral::applyBackEndChoice(CardWay way) {
  ui->useLoggerButton->setChecked(way == CardWay::Logger);
  ui->usePcCardButton->setChecked(way == CardWay::PcCard);
  ui->useCardReaderButton->setChecked(way == CardWay::CardReader);
  ui->portBox->setEnabled(way == CardWay::Logger);
  ui->baudRateBox->setEnabled(way == CardWay::Logger);
  ui->driverBox->setEnabled(way == CardWay::PcCard);
  ui->socketBox->setEnabled(way == CardWay::PcCard);
  ui->cardReaderBox->setEnabled(way == CardWay::CardReader);
  ui->driverBox->SelectExact(readSetting(Settings::PCMCIADriver));
  ui->socketBox->SelectNumber(readSetting(Settings::PCMCIASocket), "%u");
  ui->portBox->SelectExact(readSetting(Settings::LgrPort));
  selectStored(ui->baudRateBox, Settings::LgrBaud);
  const int reader = ui->cardReaderBox->findData(readSetting(Settings::CardReader));
  if (reader >= 0) ui->cardReaderBox->setCurrentIndex(reader);
}

void CDlgParamsGeneral::driversFound(const std::vector<DriverListEntry>& drivers) {
  probed_ = true;
  drivers_ = drivers;
  ui->driverBox->clear();
  for (size_t i = 0; i < drivers_.size(); ++i)
    addEntry(ui->driverBox, QString::fromLocal8Bit(drivers_[i].device_name), int(i));
  if (drivers_.empty()) {
    // Only a stored choice of the PC Card driver keeps its button.
    ui->pcCardStatusLabel->setText(QStringLiteral("no PC Card driver found"));
    ui->usePcCardButton->setEnabled(ui->usePcCardButton->isChecked());
    return;
  }
  ui->pcCardStatusLabel->hide();
  // The stored driver by its exact name (case matters), else the first.
  const int stored =
      ui->driverBox->findText(readSetting(Settings::PCMCIADriver), Qt::MatchExactly | Qt::MatchCaseSensitive);
  ui->driverBox->setCurrentIndex(stored >= 0 ? stored : 0);
  // setCurrentIndex() does not emit activated(), so onDriverChosen() does not run and the sockets
  // are filled from here.
  fillSockets();
}

// Numbers the selected driver's sockets from 0: a slot_count of 2 gives 0 and 1. The entry's data
// leads to the driver in drivers_. With no driver selected, the list is left as it is.
void CDlgParamsGeneral::fillSockets() {
  const int index = ui->driverBox->currentIndex();
  if (index < 0) return;
  const DriverListEntry& driver = drivers_[size_t(ui->driverBox->itemData(index).toInt())];
  const int sockets = socketCount(driver);
  ui->socketBox->clear();
  for (int socket = 0; socket < sockets; ++socket) addEntry(ui->socketBox, QString::number(socket));
  ui->socketBox->SelectNumber(readSetting(Settings::PCMCIASocket), "%u");
}

// The readers present, the one chosen so far (else the stored one) kept
// selected; one that is not there stays in the list as not connected.
void CDlgParamsGeneral::fillCardReaders() {
  QComboBox* box = ui->cardReaderBox;
  // Read before clear(), which would lose it. The data is the stable name, so the choice survives
  // a new order or a changed text.
  QString chosen = box->currentData().toString();
  if (chosen.isEmpty()) chosen = readSetting(Settings::CardReader);
  box->clear();
  for (const CardReaderDrive& drive : readers_.drives()) box->addItem(cardReaderText(drive), drive.stableName);
  // Makes sure that findData() below finds the chosen name: with X stored and only A and B
  // present, the list becomes "X: not connected", A, B, and X stays selected.
  if (!chosen.isEmpty() && box->findData(chosen) < 0)
    box->insertItem(0, QStringLiteral("%1: not connected").arg(chosen), chosen);
  box->setCurrentIndex(chosen.isEmpty() ? 0 : box->findData(chosen));
  if (!readers_.answered() && !readers_.problem().isEmpty()) {
    ui->cardReaderStatusLabel->setText(
        QStringLiteral("Card readers cannot be listed without UDisks2 (the package udisks2): %1")
            .arg(readers_.problem()));
  } else if (readers_.drives().isEmpty()) {
    ui->cardReaderStatusLabel->setText(QStringLiteral("no card reader found"));
  } else {
    ui->cardReaderStatusLabel->clear();
  }
  ui->cardReaderStatusLabel->setVisible(!ui->cardReaderStatusLabel->text().isEmpty());
}

void CDlgParamsGeneral::onUseLogger() {
  storeCardWay(CardWay::Logger);
  applyBackEndChoice(CardWay::Logger);
}

void CDlgParamsGeneral::onUsePcCard() {
  storeCardWay(CardWay::PcCard);
  applyBackEndChoice(CardWay::PcCard);
}

void CDlgParamsGeneral::onUseCardReader() {
  storeCardWay(CardWay::CardReader);
  applyBackEndChoice(CardWay::CardReader);
}

void CDlgParamsGeneral::onDriverChosen() { fillSockets(); }

// drivers_ is also empty while the probe still runs, so an early OK keeps the stored driver and
// socket. A reader not connected carries its name as data and is written back unchanged.
void CDlgParamsGeneral::accept() {
  // Without drivers that answered, the stored driver and socket stay.
  if (!drivers_.empty()) {
    writeSetting(Settings::PCMCIADriver, ui->driverBox->GetSelectedText());
    writeSetting(Settings::PCMCIASocket, ui->socketBox->GetSelectedNumber(10));
  }
  writeSetting(Settings::LgrPort, ui->portBox->GetSelectedText());
  writeSetting(Settings::LgrBaud, ui->baudRateBox->GetSelectedNumber(10));
  if (ui->cardReaderBox->currentIndex() >= 0)
    writeSetting(Settings::CardReader, ui->cardReaderBox->currentData().toString());
  writeSetting(Settings::Review, 0);
  CXDialog::accept();
}
