#include "qxpanel/help_window.h"

#include <QApplication>
#include <QPointer>
#include <QTextBrowser>

#include "ui_help_window.h"

namespace {

QPointer<CHelpWindow> g_window;

}  // namespace

CHelpWindow::CHelpWindow(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::CHelpWindow>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Window);
  setAttribute(Qt::WA_DeleteOnClose);
  connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
  const QFontMetrics metrics = fontMetrics();
  resize(metrics.averageCharWidth() * 80, metrics.height() * 30);
}

CHelpWindow::~CHelpWindow() = default;

CHelpWindow* CHelpWindow::current() { return g_window; }

QTextBrowser* CHelpWindow::browser() const { return ui->helpBrowser; }

CHelpWindow* CHelpWindow::showPage(const QUrl& page) {
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  // F1 in the help window itself: the section of the window it belongs to.
  if (g_window && (owner == g_window || !owner)) owner = g_window->parentWidget();
  if (g_window && g_window->parentWidget() != owner) {
    g_window->close();
    g_window = nullptr;
  }
  if (!g_window) g_window = new CHelpWindow(owner);
  g_window->ui->helpBrowser->setSource(page);
  g_window->show();
  g_window->raise();
  g_window->activateWindow();
  return g_window;
}
