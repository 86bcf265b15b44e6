/*
 * Edits the recording parameters: the constructor shows the stored settings, and accept writes
 * them back together. The timeout is the one value typed freely, so it is checked before anything
 * is stored. Cancel leaves every setting as it was.
 */
#include "qxpanel/dlgparamsinit.h"

#include "qxpanel/form_lists.h"
#include "qxpanel/settings.h"
#include "qxpanel/unsigned_field.h"
#include "ui_dlgparamsinit.h"

namespace {

// Its second entry is 54600, not 57600.
const char* const kSourceBauds[] = {"115200", "54600", "38400", "19200", "9600", "4800", "2400", "1200", "600"};

}  // namespace

CDlgParamsInit::CDlgParamsInit(QWidget* parent) : CXDialog(130, parent), ui(std::make_unique<Ui::CDlgParamsInit>()) {
  ui->setupUi(this);
  prepareFormLists(this);
  connect(ui->ctl1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->ctl2, &QPushButton::clicked, this, &QDialog::reject);

  // These entries must exist before SelectNumber looks for the stored baudrate. The other lists
  // get no entries here.
  for (const char* baud : kSourceBauds) addEntry(ui->ctl1000, QString::fromLatin1(baud));
  ui->ctl1000->SelectNumber(readSetting(Settings::SrcBaud), "%u");
  ui->ctl1002->SelectNumber(readSetting(Settings::SrcDataBits), "%u");
  ui->ctl1003->SelectNumber(readSetting(Settings::SrcStopBits), "%u");
  ui->ctl1001->SelectExact(readSetting(Settings::SrcParity));
  ui->ctl1004->SelectExact(readSetting(Settings::MemFull));
  ui->ctl1005->SelectExact(readSetting(Settings::RtsCtrl));
  ui->ctl1006->setText(QString::number(readSetting(Settings::TimeOut)));
}

// Defined where the Ui class is complete, as deleting it requires.
CDlgParamsInit::~CDlgParamsInit() = default;

void CDlgParamsInit::accept() {
  const std::optional<uint32_t> timeOut = scanUnsigned(ui->ctl1006->text());
  if (!timeOut) {
    refuseUnsignedField(this, ui->ctl1006);
    // Returning without CXDialog::accept keeps the dialog open, and because no setting has been
    // written yet, a refused timeout cannot leave a half-stored set.
    return;
  }
  writeSetting(Settings::SrcBaud, ui->ctl1000->GetSelectedNumber(10));
  writeSetting(Settings::SrcDataBits, ui->ctl1002->GetSelectedNumber(10));
  writeSetting(Settings::SrcStopBits, ui->ctl1003->GetSelectedNumber(10));
  writeSetting(Settings::SrcParity, ui->ctl1001->GetSelectedText());
  writeSetting(Settings::MemFull, ui->ctl1004->GetSelectedText());
  writeSetting(Settings::RtsCtrl, ui->ctl1005->GetSelectedText());
  writeSetting(Settings::TimeOut, *timeOut);
  writeSetting(Settings::Review, 0);
  CXDialog::accept();
}
