#include "repository/CXMemoryTemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "repository/ControlId.h"

namespace nsKORRepository {

namespace {

constexpr std::uint32_t kSystemModalBit = 0x2;
constexpr int kCancelCommand = 2;

}  // namespace

// The dialog of one Display: hands Escape, Close, painting and background
// clicks to the template's hooks.
class CXMemoryTemplate::MemoryDialog : public QDialog {
 public:
  MemoryDialog(CXMemoryTemplate& owner_template, QWidget* owner) : QDialog(owner), m_template(owner_template) {}

  // Escape (QDialog's key handling rejects).
  void reject() override { m_template.OnCommand(kCancelCommand); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_template.OnPaint(painter);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) m_template.OnBackgroundClick(event->position().toPoint());
    QDialog::mousePressEvent(event);
  }

 private:
  CXMemoryTemplate& m_template;
};

// The loop of one Display, and the application-wide filter that offers
// every key press to the template first and notices a quit request.
class CXMemoryTemplate::LocalLoop : public QObject {
 public:
  explicit LocalLoop(CXMemoryTemplate& owner_template) : m_template(owner_template) {}

  QEventLoop loop;
  bool quitting = false;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Quit && receiver == QCoreApplication::instance()) {
      // The application closes its windows and then ends its loops, this
      // one among them; the dialog lets itself be closed for it.
      quitting = true;
      loop.quit();
      return false;
    }
    // A key press from the window system comes to its window first, which
    // hands it to its focus widget; events that code sends straight to a
    // widget do not pass here.
    if (event->type() != QEvent::KeyPress || !receiver->isWindowType()) return false;
    return m_template.OnKeyPress(*static_cast<QKeyEvent*>(event));
  }

 private:
  CXMemoryTemplate& m_template;
};

void CXMemoryTemplate::MemoryDialog::closeEvent(QCloseEvent* event) {
  if (m_template.m_loop && m_template.m_loop->quitting) {
    event->accept();
    return;
  }
  event->ignore();
  m_template.OnCommand(kCancelCommand);
}

CXMemoryTemplate::CXMemoryTemplate() : m_units(SystemDialogBaseUnits()) {}

CXMemoryTemplate::~CXMemoryTemplate() = default;

void CXMemoryTemplate::SetPixelSize(int width, int height) {
  const DialogRect size = PixelsToDialogUnits(0, 0, width, height, m_units);
  m_cx = size.cx;
  m_cy = size.cy;
}

bool CXMemoryTemplate::AddItem(int kind, int id, const std::optional<QRect>& pixels, const QString& caption) {
  if (ItemCount() >= kMaxItems) return false;
  std::uint32_t style = 0;
  int item_kind = kind;
  switch (kind) {
    case kButtonKind:
      ++m_pushButtons;
      style = kPushButtonStyle;
      if (m_pushButtons == m_defaultButton) {
        style = kDefaultPushButtonStyle;
        m_defaultButtonId = id;
      }
      break;
    case kEditKind: style = kEditStyle; break;
    case kStaticKind: style = kStaticStyle; break;
    case kCheckBoxKind:
      style = kCheckBoxStyle;
      item_kind = kButtonKind;
      break;
    default: return false;
  }
  DialogRect rect{0, 0, 10, 10};
  if (pixels) {
    rect = PixelsToDialogUnits(pixels->x(), pixels->y(), pixels->x() + pixels->width(), pixels->y() + pixels->height(),
                               m_units);
  }
  m_items.push_back(std::make_unique<CXMemoryItem>(item_kind, style, id, rect, caption));
  return true;
}

QWidget* CXMemoryTemplate::CreateControl(const CXMemoryItem& item, QDialog& dialog) {
  QWidget* control = nullptr;
  if (item.IsCheckBox()) {
    auto* box = new QCheckBox(item.caption, &dialog);
    QObject::connect(box, &QCheckBox::clicked, box, [this, id = item.id] { OnCommand(id); });
    control = box;
  } else if (item.IsPushButton()) {
    auto* button = new QPushButton(item.caption, &dialog);
    button->setDefault(item.style == kDefaultPushButtonStyle);
    QObject::connect(button, &QPushButton::clicked, button, [this, id = item.id] { OnCommand(id); });
    control = button;
  } else if (item.kind == kEditKind) {
    control = new QPlainTextEdit(item.caption, &dialog);
  } else {
    auto* label = new QLabel(&dialog);
    label->setTextFormat(Qt::PlainText);
    label->setText(item.caption);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control = label;
  }
  control->setGeometry(DialogUnitsToPixels(item.rect, m_units));
  SetControlId(control, item.id);
  return control;
}

int CXMemoryTemplate::Display(QWidget* owner) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;  // no widgets without one

  QPointer<MemoryDialog> dialog = new MemoryDialog(*this, owner);
  Qt::WindowFlags flags =
      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (m_style & kSystemModalBit) flags |= Qt::WindowStaysOnTopHint;
  dialog->setWindowFlags(flags);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setWindowTitle(m_caption);
  dialog->setFixedSize(DialogUnitsToPixels(DialogRect{0, 0, m_cx, m_cy}, m_units).size());
  for (const auto& item : m_items) m_controls.emplace_back(CreateControl(*item, *dialog));

  // Disabling the owner disables its child windows too; the dialog is
  // enabled again on its own (its controls keep what the hooks set).
  const QPointer<QWidget> owner_alive(owner);
  if (owner) {
    owner->setEnabled(false);
    dialog->setEnabled(true);
  }

  LocalLoop loop(*this);
  m_loop = &loop;
  m_dialog = dialog;
  // A dialog destroyed under the loop (with its owner) ends it.
  QObject::connect(dialog, &QObject::destroyed, &loop.loop, &QEventLoop::quit);
  OnInitDialog(*dialog);
  if (dialog && !m_done) {
    QCoreApplication::instance()->installEventFilter(&loop);
    dialog->show();
    if (!m_done) loop.loop.exec();
    QCoreApplication::instance()->removeEventFilter(&loop);
  }
  m_loop = nullptr;
  m_dialog = nullptr;
  m_controls.clear();

  if (owner_alive) owner_alive->setEnabled(true);
  delete dialog.data();
  return m_result;
}

void CXMemoryTemplate::EndDialog(int result) {
  m_result = result;
  m_done = true;
  if (m_loop) m_loop->loop.quit();
}

QDialog* CXMemoryTemplate::Dialog() const { return m_dialog; }

QWidget* CXMemoryTemplate::Control(int id) const {
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    if (m_items[i]->id == id) return m_controls[i];
  }
  return nullptr;
}

void CXMemoryTemplate::OnInitDialog(QDialog&) {}

void CXMemoryTemplate::OnCommand(int id) {
  for (const auto& item : m_items) {
    if (item->id == id && item->IsCheckBox()) return;
  }
  EndDialog(id);
}

bool CXMemoryTemplate::OnKeyPress(QKeyEvent&) { return false; }

void CXMemoryTemplate::OnPaint(QPainter&) {}

void CXMemoryTemplate::OnBackgroundClick(const QPoint&) {}

}  // namespace nsKORRepository
