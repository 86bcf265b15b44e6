#include "repository/CXMemoryTemplate.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "repository/ControlId.h"
#include "repository/qt_test_main.h"

using namespace nsKORRepository;

namespace {

// A template whose hooks record what reaches them; `act` runs once the
// dialog is shown, inside Display's loop.
class RecordingTemplate : public CXMemoryTemplate {
 public:
  std::function<void(RecordingTemplate&)> act;
  QList<int> commands;
  QList<int> keys;
  QList<QPoint> clicks;
  bool take_ctrl_c = false;
  bool owner_was_enabled = true;
  QColor background;  // painted by OnPaint when valid

  QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(Control(id)); }

 protected:
  void OnInitDialog(QDialog& dialog) override {
    owner_was_enabled = dialog.parentWidget() == nullptr || dialog.parentWidget()->isEnabled();
    QTimer::singleShot(0, &dialog, [this] {
      if (act) act(*this);
    });
  }
  void OnCommand(int id) override {
    commands << id;
    CXMemoryTemplate::OnCommand(id);
  }
  bool OnKeyPress(QKeyEvent& event) override {
    keys << event.key();
    return take_ctrl_c && event.key() == Qt::Key_C && (event.modifiers() & Qt::ControlModifier);
  }
  void OnBackgroundClick(const QPoint& pos) override { clicks << pos; }
  void OnPaint(QPainter& painter) override {
    if (background.isValid())
      painter.fillRect(QRect(0, 0, painter.device()->width(), painter.device()->height()), background);
  }
};

// Two push buttons with a check box and a static text between them.
void AddButtonsWithCheckBoxBetween(CXMemoryTemplate& t) {
  t.SetPixelSize(300, 120);
  t.AddItem(kStaticKind, 1001, QRect(10, 10, 200, 30), QStringLiteral("message"));
  t.AddItem(kButtonKind, 6, QRect(10, 60, 60, 24), QStringLiteral("&Yes"));
  t.AddItem(kCheckBoxKind, 5555, QRect(10, 90, 150, 20), QStringLiteral("Don't ask me again"));
  t.AddItem(kStaticKind, 1002, QRect(220, 10, 60, 30), QStringLiteral("more"));
  t.AddItem(kButtonKind, 7, QRect(80, 60, 60, 24), QStringLiteral("&No"));
}

}  // namespace

class CXMemoryTemplateTest : public QObject {
  Q_OBJECT
 private slots:
  void itemsAreKeptInDialogUnits() {
    CXMemoryTemplate t;
    const DialogBaseUnits units = t.Units();
    QVERIFY(units.bx > 0 && units.by > 0);
    QVERIFY(t.AddItem(kStaticKind, 1001, QRect(2 * units.bx, units.by, 10 * units.bx, 2 * units.by), "text"));
    QVERIFY(t.AddItem(kEditKind, 1002));
    const CXMemoryItem& text = t.Item(0);
    QCOMPARE(text.kind, kStaticKind);
    QCOMPARE(text.style, kStaticStyle);
    QCOMPARE(text.id, 1001);
    QCOMPARE(text.caption, QStringLiteral("text"));
    QCOMPARE(text.rect.x, 8);
    QCOMPARE(text.rect.y, 8);
    QCOMPARE(text.rect.cx, 40);
    QCOMPARE(text.rect.cy, 16);
    // Without a rectangle: 10 x 10 at (0, 0), and no caption.
    const CXMemoryItem& edit = t.Item(1);
    QCOMPARE(edit.style, kEditStyle);
    QCOMPARE(edit.rect.x, 0);
    QCOMPARE(edit.rect.y, 0);
    QCOMPARE(edit.rect.cx, 10);
    QCOMPARE(edit.rect.cy, 10);
    QVERIFY(edit.caption.isEmpty());
  }

  void theNthPushButtonIsTheDefaultOne() {
    CXMemoryTemplate t;
    QCOMPARE(t.DefaultButtonId(), 1);
    t.SetDefaultButton(2);
    AddButtonsWithCheckBoxBetween(t);
    QCOMPARE(t.DefaultButtonId(), 7);
    QCOMPARE(t.Item(1).style, kPushButtonStyle);
    QCOMPARE(t.Item(2).kind, kButtonKind);
    QCOMPARE(t.Item(2).style, kCheckBoxStyle);
    QCOMPARE(t.Item(4).style, kDefaultPushButtonStyle);
  }

  void refusesUnknownKindsAndTheTwentyFirstItem() {
    CXMemoryTemplate t;
    QVERIFY(!t.AddItem(0x84, 1));
    for (int i = 0; i < CXMemoryTemplate::kMaxItems; ++i) QVERIFY(t.AddItem(kStaticKind, 1000 + i));
    QVERIFY(!t.AddItem(kButtonKind, 1));
    QCOMPARE(t.ItemCount(), CXMemoryTemplate::kMaxItems);
  }

  // The widgets sit at the dialog-unit rectangles converted back to
  // pixels; a button's click is its command, which ends the dialog with
  // its number. The owner is disabled meanwhile and enabled afterwards.
  void displayRunsTheDialogUntilAButtonEndsIt() {
    QWidget owner;
    owner.show();
    RecordingTemplate t;
    t.SetCaption(QStringLiteral("Question"));
    t.SetDefaultButton(2);
    AddButtonsWithCheckBoxBetween(t);
    bool checked = false;
    t.act = [&](RecordingTemplate& r) {
      QDialog* dialog = r.Dialog();
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Question"));
      QCOMPARE(dialog->size(), DialogUnitsToPixels(DialogRect{0, 0, r.Cx(), r.Cy()}, r.Units()).size());
      QCOMPARE(r.Control(6)->geometry(), DialogUnitsToPixels(r.Item(1).rect, r.Units()));
      QCOMPARE(qobject_cast<QLabel*>(r.Control(1001))->text(), QStringLiteral("message"));
      QCOMPARE(FindControl(dialog, 1001), r.Control(1001));  // by its controlId
      QVERIFY(r.Button(7)->isDefault());
      QVERIFY(!r.Button(6)->isDefault());
      QVERIFY(!owner.isEnabled());
      QVERIFY(dialog->isEnabled());
      auto* box = qobject_cast<QCheckBox*>(r.Control(5555));
      QTest::mouseClick(box, Qt::LeftButton);  // a command, but the dialog stays
      checked = box->isChecked();
      QTest::mouseClick(r.Button(6), Qt::LeftButton);
    };
    QCOMPARE(t.Display(&owner), 6);
    QCOMPARE(t.commands, (QList<int>{5555, 6}));
    QVERIFY(checked);
    QVERIFY(!t.owner_was_enabled);
    QVERIFY(owner.isEnabled());
    QVERIFY(t.Dialog() == nullptr);
    QVERIFY(t.Control(6) == nullptr);
  }

  // Escape and the window's Close arrive as command 2; a hook that does
  // not end the dialog keeps it open.
  void escapeAndCloseAreCommandTwo() {
    RecordingTemplate t;
    AddButtonsWithCheckBoxBetween(t);
    t.act = [](RecordingTemplate& r) { QTest::keyClick(r.Dialog(), Qt::Key_Escape); };
    QCOMPARE(t.Display(nullptr), 2);
    QCOMPARE(t.commands, QList<int>{2});

    RecordingTemplate closed;
    AddButtonsWithCheckBoxBetween(closed);
    closed.act = [](RecordingTemplate& r) { r.Dialog()->close(); };
    QCOMPARE(closed.Display(nullptr), 2);
    QCOMPARE(closed.commands, QList<int>{2});
  }

  // Every key press from the window system reaches the hook first; one it
  // takes reaches no widget.
  void keyPressesGoToTheHookFirst() {
    RecordingTemplate t;
    t.take_ctrl_c = true;
    AddButtonsWithCheckBoxBetween(t);
    t.AddItem(kEditKind, 1003, QRect(150, 60, 100, 40), QStringLiteral("ab"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString edit_text;
    QString clipboard_after_taken;
    t.act = [&](RecordingTemplate& r) {
      auto* edit = qobject_cast<QPlainTextEdit*>(r.Control(1003));
      edit->setFocus();
      QWindow* window = r.Dialog()->windowHandle();
      QTest::keyClick(window, Qt::Key_X);
      edit_text = edit->toPlainText();
      edit->selectAll();
      QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
      clipboard_after_taken = QGuiApplication::clipboard()->text();
      r.take_ctrl_c = false;
      QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
      r.EndDialog(42);
    };
    QCOMPARE(t.Display(nullptr), 42);
    // The Control key comes as a press of its own.
    QCOMPARE(t.keys, (QList<int>{Qt::Key_X, Qt::Key_Control, Qt::Key_C, Qt::Key_Control, Qt::Key_C}));
    QCOMPARE(edit_text, QStringLiteral("xab"));
    QCOMPARE(clipboard_after_taken, QStringLiteral("before"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("xab"));
  }

  void backgroundClicksReachTheHook() {
    RecordingTemplate t;
    AddButtonsWithCheckBoxBetween(t);
    QPoint label_origin;
    t.act = [&](RecordingTemplate& r) {
      label_origin = r.Control(1001)->pos();
      QTest::mouseClick(r.Dialog(), Qt::LeftButton, {}, QPoint(290, 5));
      QTest::mouseClick(r.Dialog(), Qt::RightButton, {}, QPoint(290, 6));
      QTest::mouseClick(r.Control(1001), Qt::LeftButton, {}, QPoint(3, 4));  // a static text is background
      QTest::mouseClick(r.Button(6), Qt::LeftButton);
    };
    QCOMPARE(t.Display(nullptr), 6);
    QCOMPARE(t.clicks.size(), 2);
    QCOMPARE(t.clicks[0], QPoint(290, 5));
    QCOMPARE(t.clicks[1], label_origin + QPoint(3, 4));
  }

  // The hook paints the background; the controls paint over it.
  void theBackgroundIsPaintedByTheHook() {
    RecordingTemplate t;
    t.background = QColor(0x12, 0x34, 0x56);
    AddButtonsWithCheckBoxBetween(t);
    QImage image;
    QRect button;
    t.act = [&](RecordingTemplate& r) {
      image = r.Dialog()->grab().toImage();
      button = r.Control(6)->geometry();
      r.EndDialog(0);
    };
    QCOMPARE(t.Display(nullptr), 0);
    QCOMPARE(image.pixelColor(290, 5), t.background);
    QVERIFY(image.pixelColor(button.center()) != t.background);
  }

  // A quit request while the dialog is shown ends it without a result, and
  // the application's loop, which Display runs in, still ends.
  void aQuitRequestEndsDisplayAndTheApplication() {
    QWidget owner;
    owner.show();
    RecordingTemplate t;
    AddButtonsWithCheckBoxBetween(t);
    t.act = [](RecordingTemplate&) { QCoreApplication::quit(); };
    int result = 0;
    bool enabled_after = false;
    QTimer::singleShot(0, [&] {
      result = t.Display(&owner);
      enabled_after = owner.isEnabled();
    });
    QTimer guard;  // ends a loop that the quit did not end, so the test fails instead of hanging
    bool guarded = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
      guarded = true;
      QCoreApplication::exit(1);
    });
    guard.start(60000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!guarded);
    QCOMPARE(result, -1);
    QVERIFY(t.commands.isEmpty());
    QVERIFY(enabled_after);
  }

  // A dialog destroyed with its owner ends the loop.
  void destroyingTheOwnerEndsDisplay() {
    auto* owner = new QWidget;
    owner->show();
    RecordingTemplate t;
    AddButtonsWithCheckBoxBetween(t);
    bool deleted = false;
    t.act = [&](RecordingTemplate&) {
      delete owner;
      deleted = true;
    };
    QCOMPARE(t.Display(owner), -1);
    QVERIFY(deleted);
  }
};

QX_QT_TEST_MAIN(CXMemoryTemplateTest)
#include "CXMemoryTemplate_test.moc"
