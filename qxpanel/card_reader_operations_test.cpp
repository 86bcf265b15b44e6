// Primer and Harvest through "use Card Reader", with the UDisks2 stand-in
// (sim/udisks) on a system bus of the test's own and a loop device as the
// reader's disk (taken for removable through the block-device seam):
// the operations reach the card by the reader's stable name, a mounted
// file system is unmounted only after the user agreed, and a reader the
// user may not open ends in a box that says what to do. Also takes the
// pictures of the General dialog with card readers and of that box
// (qxpanel-general-card-reader.png, qxpanel-card-reader-permission.png
// beside this program; docs/ holds copies).
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QTest>
#include <memory>

#include "cardaccess/block_device.h"
#include "cardaccess/udisks_open.h"
#include "qxpanel/dialog_testing.h"
#include "qxpanel/dlgparamsgeneral.h"
#include "qxpanel/modal_script_testing.h"
#include "qxpanel/operations.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/save_file_dialog_fake.h"
#include "qxpanel/screenshot_testing.h"
#include "qxpanel/settings.h"
#include "qxpanel/settings_testing.h"
#include "qxpanel/text_editor_testing.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/qt_test_main.h"
#include "runtime/options.h"
#include "sim/udisks/udisks_stand_in_testing.h"
#include "tests/support/loop_device.h"
#include "tests/support/system_bus.h"
#include "tests/support/temp_dir.h"

using nsKORRepository::IDNO;
using nsKORRepository::IDOK;
using nsKORRepository::IDYES;

namespace {

bool always_removable(DeviceNumber) { return true; }

// As for a user who may not open the disk: the disk is asked of UDisks2.
int open_through_udisks(const char* path, DeviceNumber disk, CardUse use) {
  const int fd = udisks_open_disk(path, disk, use);
  if (fd >= 0 && !disk_descriptor_matches(fd, disk, use)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool save(QWidget* window, const char* name) { return saveScreenshot(window, name); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class CardReaderOperationsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    installProgressPort();
    set_host_option_set(OptionSet::all);
    QVERIFY2(bus.start(), bus.error().c_str());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    QDir().mkpath(qs(work.file("tmp")));
    QDir().mkpath(qs(work.file("by-id")));
    qputenv("TMPDIR", work.file("tmp").c_str());
    writeEditorStandIn(work.file("editor"));
    qputenv("QX_EDITOR", work.file("editor").c_str());
    write_file(image, std::string(4096 * 512, '\0'));
    loop = std::make_unique<LoopDevice>(image, false);
    QVERIFY2(loop->attached(), loop->problem().c_str());
    QCOMPARE(symlink(loop->path().c_str(), byId.c_str()), 0);
    reader = system_block_device();
    reader.is_removable = always_removable;
    set_block_device(&reader);
  }
  void cleanupTestCase() { set_block_device(nullptr); }

  void init() {
    freshSettings();
    writeSetting(Settings::Review, 0);
    writeSetting(Settings::UseCardReader, 1);
    writeSetting(Settings::CardReader, qs(byId));
    said.clear();
  }
  void cleanup() {
    cancelModalAnswers();
    udisks.stop();
    reader.open_exclusive = system_block_device().open_exclusive;
  }

  // Opened by the program itself, and given by UDisks2 (OpenDevice through
  // sd-bus) as to a user who may not open the disk: the same card.
  void primerThenHarvestThroughTheReader() {
    startService("");
    for (const char* way : {"direct", "udisks"}) {
      reader.open_exclusive = way == std::string("udisks") ? open_through_udisks : system_block_device().open_exclusive;
      said.clear();
      answerModals({enterComment("north mast"), pressButton(IDOK, &said)});
      primerOperation(&mainWindow);
      QCOMPARE(said, QStringList({"Card successfully initialized"}));
      FakeSaveFileDialog files;
      files.answers = {qs(work.file(std::string(way) + ".dat"))};
      answerModals({pressButton(IDOK, &said)});
      harvestOperation(&mainWindow);
      QCOMPARE(said.last(), "Card successfully read");
    }
    QVERIFY(file_exists(work.file("direct.dat")));
    QCOMPARE(read_file(work.file("udisks.dat")), read_file(work.file("direct.dat")));
  }

  void mountedCardIsUnmountedOnlyWhenTheUserAgrees() {
    startService("MountPoint=/media/user/CARD");
    const QString question =
        QStringLiteral(
            "The card in Generic SD/MMC Reader, 2.0 MiB, %1 has a mounted file system:\n%1p1 on /media/user/CARD\n\n"
            "Unmount it and go on? Files still being written to it may be lost.")
            .arg(qs(loop->path()));
    answerModals({enterComment(""), pressButton(IDNO, &said)});
    primerOperation(&mainWindow);
    QCOMPARE(said, QStringList({question}));
    said.clear();
    answerModals({enterComment(""), pressButton(IDYES, &said), pressButton(IDOK, &said)});
    primerOperation(&mainWindow);
    QCOMPARE(said, QStringList({question, "Card successfully initialized"}));
    // Unmounted: the next preparation asks nothing.
    said.clear();
    answerModals({enterComment(""), pressButton(IDOK, &said)});
    primerOperation(&mainWindow);
    QCOMPARE(said, QStringList({"Card successfully initialized"}));
  }

  void readerThatIsGoneIsNamed() {
    writeSetting(Settings::CardReader, qs(work.file("by-id/usb-Gone_Reader-0:0")));
    answerModals({enterComment(""), pressButton(IDOK, &said)});
    primerOperation(&mainWindow);
    QCOMPARE(
        said,
        QStringList(
            {QStringLiteral("The card reader %1 is not connected.").arg(qs(work.file("by-id/usb-Gone_Reader-0:0")))}));
  }

  void readerTheUserMayNotOpenSaysWhatToDo() {
    startService("Refuse=1;Vendor=Transcend;Model=TS-RDF5");
    reader.open_exclusive = open_through_udisks;
    FakeSaveFileDialog files;
    files.answers = {qs(work.file("refused.dat"))};
    answerModals({[&](QDialog* box) {
      QVERIFY(save(box, "card-reader-permission"));
      pressButton(IDOK, &said)(box);
    }});
    harvestOperation(&mainWindow);
    QCOMPARE(said, QStringList({QStringLiteral("Read done!\nThere were errors. Review Logfile !!\n\n"
                                               "no permission to open %1, and UDisks2 refused to open it: Not "
                                               "authorized to perform operation\n%2")
                                    .arg(qs(loop->path()), QString::fromLatin1(kCardPermissionAdvice))}));
  }

  void generalDialogPicture() {
    startService("Vendor=Transcend;Model=TS-RDF5");
    write_file(work.file("second.img"), std::string(1024 * 1024, '\0'));
    QVERIFY2(udisks.add_reader("r2", work.file("second.img"), work.file("by-id/usb-Generic_SD_MMC_Reader_r2-0:0"),
                               "MediaAvailable=0"),
             udisks.error().c_str());
    CDlgParamsGeneral general(&mainWindow);
    QTRY_COMPARE(control<QComboBox>(&general, 1013)->count(), 2);
    QTRY_VERIFY(general.driversProbed());
    QVERIFY(save(&general, "general-card-reader"));
  }

 private:
  void startService(const std::string& options) {
    QVERIFY2(udisks.start(bus), udisks.error().c_str());
    QVERIFY2(udisks.add_reader("r1", loop->path(), byId, options), udisks.error().c_str());
  }

  SystemBus bus;
  UDisksStandIn udisks;
  TempDir work;
  std::string image = work.file("card.img");
  std::string byId = work.file("by-id/usb-Generic_SD_MMC_Reader_r1-0:0");
  std::unique_ptr<LoopDevice> loop;
  BlockDevice reader;
  QWidget mainWindow;
  QStringList said;
};

QX_QT_TEST_MAIN(CardReaderOperationsTest)
#include "card_reader_operations_test.moc"
