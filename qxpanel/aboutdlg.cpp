/*
 * Builds the about box with its four-part version; OK accepts it.
 */
#include "qxpanel/aboutdlg.h"

#include "ui_aboutdlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CXDialog(100, parent), ui(std::make_unique<Ui::CAboutDlg>()) {
  ui->setupUi(this);
  connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  ui->versionLabel->setText(QStringLiteral("Version: %1").arg(version_.VersionText(4)));
  PumpMessages();
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
CAboutDlg::~CAboutDlg() = default;
