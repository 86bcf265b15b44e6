/*
 * Loads the help page once from the program's resources, then scrolls that same page to a section
 * each time the dialog is asked to show one.
 */
#include "qxview/help_dialog.h"

#include <QUrl>

#include "ui_help_dialog.h"

CHelpDialog::CHelpDialog(QWidget* parent) : QDialog(parent), ui(new Ui::CHelpDialog) {
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &CHelpDialog::close);
  ui->helpBrowser->setSource(QUrl(QStringLiteral("qrc:/qxview/help.html")));
}

CHelpDialog::~CHelpDialog() = default;

void CHelpDialog::showSection(const QString& anchor) {
  if (anchor.isEmpty()) {
    ui->helpBrowser->scrollToAnchor(QStringLiteral("top"));
  } else {
    ui->helpBrowser->scrollToAnchor(anchor);
  }
  show();
  // The dialog may already be open behind other windows, where show() alone would change nothing.
  raise();
  activateWindow();
}

QString CHelpDialog::currentText() const { return ui->helpBrowser->toPlainText(); }
