/*
 * Loads the recording parameters into the form and writes them back on OK. The constructor reads
 * the settings and accept() stores them; nothing is written in between, so Cancel leaves them as
 * they were. The time-out is typed freely, and is therefore checked before anything is stored.
 */
#include "qxpanel/dlgparamsinit.h"

#include "primer/card_init.h"
#include "qxpanel/access_keys.h"
#include "qxpanel/form_lists.h"
#include "qxpanel/settings.h"
#include "qxpanel/stored_choice.h"
#include "qxpanel/unsigned_field.h"
#include "ui_dlgparamsinit.h"

namespace {

// Its second entry is 54600, not 57600.
const char* const kSourceBauds[] = {"115200", "54600", "38400", "19200", "9600", "4800", "2400", "1200", "600"};

// What Primer takes, said in one message for every time-out it refuses.
QString timeOutRange() {
  return QStringLiteral("The time-out must be a whole number from %1 to %2 ms.").arg(kTimeoutMin).arg(kTimeoutMax);
}

}  // namespace

CDlgParamsInit::CDlgParamsInit(QWidget* parent) : CXDialog(130, parent), ui(std::make_unique<Ui::CDlgParamsInit>()) {
  ui->setupUi(this);
  keepAccessKeysOutOfFields(this);
  prepareFormLists(this);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  for (const char* baud : kSourceBauds) addEntry(ui->baudRateBox, QString::fromLatin1(baud));
  selectStored(ui->baudRateBox, Settings::SrcBaud);
  selectStored(ui->dataBitsBox, Settings::SrcDataBits);
  selectStored(ui->stopBitsBox, Settings::SrcStopBits);
  selectStored(ui->parityBox, Settings::SrcParity);
  selectStored(ui->memoryFullBox, Settings::MemFull);
  selectStored(ui->rtsControlBox, Settings::RtsCtrl);
  ui->timeOutEdit->setText(QString::number(readSetting(Settings::TimeOut)));
}

// Defined here, where the Ui class is complete, because the unique_ptr has to delete it.
CDlgParamsInit::~CDlgParamsInit() = default;

void CDlgParamsInit::accept() {
  // Comes before the first writeSetting(), so a refused time-out leaves every setting untouched.
  // The upper limit goes to scanUnsigned(), the lower one is tested below: 5 is a number within
  // the upper limit, but under 10, and is refused. The empty case is tested first, as *timeOut
  // needs a value.
  const std::optional<uint32_t> timeOut = scanUnsigned(ui->timeOutEdit->text(), uint32_t(kTimeoutMax));
  if (!timeOut || *timeOut < kTimeoutMin) {
    refuseUnsignedField(this, ui->timeOutEdit, timeOutRange());
    return;
  }
  writeSetting(Settings::SrcBaud, ui->baudRateBox->GetSelectedNumber(10));
  writeSetting(Settings::SrcDataBits, ui->dataBitsBox->GetSelectedNumber(10));
  writeSetting(Settings::SrcStopBits, ui->stopBitsBox->GetSelectedNumber(10));
  writeSetting(Settings::SrcParity, ui->parityBox->GetSelectedText());
  writeSetting(Settings::MemFull, ui->memoryFullBox->GetSelectedText());
  writeSetting(Settings::RtsCtrl, ui->rtsControlBox->GetSelectedText());
  writeSetting(Settings::TimeOut, *timeOut);
  writeSetting(Settings::Review, 0);
  CXDialog::accept();
}
