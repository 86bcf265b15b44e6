#include "qxpanel/operations.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <ctime>

#include "cardaccess/logger_link.h"
#include "cardaccess/serial_port.h"
#include "harvest/harvest_main.h"
#include "primer/primer_main.h"
#include "qxpanel/dlginitcomment.h"
#include "qxpanel/dlgprogress.h"
#include "qxpanel/harvest_names.h"
#include "qxpanel/operation_options.h"
#include "qxpanel/progress_port.h"
#include "qxpanel/record_viewer.h"
#include "qxpanel/save_file_dialog.h"
#include "qxpanel/settings.h"
#include "qxpanel/text_editor.h"
#include "repository/CXDialog.h"
#include "repository/KorMessageBox/AppMessageBox.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/TempFileName.h"
#include "runtime/clock.h"

using namespace nsKORRepository;

namespace {

constexpr int kFailurePauseMs = 4000;
constexpr int kEditorHeadStartMs = 1000;

// The temporary files of one operation, removed when it ends.
class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;
  ~TemporaryFiles() {
    for (const QString& path : paths_) QFile::remove(path);
  }
  // A new empty file; empty when none could be made.
  QString make() {
    const QString path = MakeTempFileName();
    if (!path.isEmpty()) paths_ << path;
    return path;
  }

 private:
  QStringList paths_;
};

void errorBox(QWidget* mainWindow, const QString& text) {
  QMessageBox::critical(mainWindow, QCoreApplication::applicationName(), text);
}

// The comment, unchanged, without terminator or line end, into the file
// that MakeTempFileName made (opened only as that file, not through a
// link put in its place).
bool writeComment(const QString& path, const QString& comment) {
  const QByteArray bytes = comment.toLocal8Bit();
  const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0) break;
    done += n;
  }
  return close(fd) == 0 && done == bytes.size();
}

bool reviewPending() {
  if (readSetting(Settings::Review) == 0) return false;
  AppMessageBox(QStringLiteral("Please review the settings before using Primer/Harvest"), MB_ICONWARNING | MB_OK);
  return true;
}

// Through the logger, the card must be out of it when the operation starts.
bool cardRemovedFromLogger() {
  if (readSetting(Settings::UseLogger) == 0) return true;
  return AppMessageBox(QStringLiteral("Please remove the PC Card from the Quorvex\nand click on OK"),
                       MB_ICONINFORMATION | MB_OKCANCEL) == IDOK;
}

// The logger link's port and baud rate, for whichever way the card is
// reached. An LgrPort too short to name a port abandons the operation.
bool applyPortSettings(QWidget* mainWindow) {
  const std::optional<uint32_t> port = loggerPortNumber(readSetting(Settings::LgrPort));
  if (!port) {
    errorBox(mainWindow, QStringLiteral("An invalid argument was encountered."));
    return false;
  }
  logger_link_port_settings(*port, readSetting(Settings::LgrBaud));
  return true;
}

}  // namespace

int runOperation(QWidget* mainWindow, OperationEntry entry, OptionList& list, const QString& logPath,
                 const QString& successText, const QString& failureText, const QString& recordFile) {
  int result = 0;
  {
    CDlgProgress progress(mainWindow);
    progress.show();
    progress.raise();
    progress.activateWindow();
    CXDialog::PumpMessages();
    result = entry(list.count(), list.argv());
    port_close();
    if (result != 0) {
      // The last line stays on the screen through the pause.
      showProgressNow();
      sleep_ms(kFailurePauseMs);
    }
    progress.hide();
    CXDialog::PumpMessages();
  }
  if (result != 0) {
    showInEditor(logPath);
    sleep_ms(kEditorHeadStartMs);
    mainWindow->showNormal();
    mainWindow->raise();
    mainWindow->activateWindow();
    AppMessageBox(failureText, MB_ICONERROR | MB_OK);
  } else if (!recordFile.isEmpty()) {
    recordsSuccessBox(successText, recordFile);
  } else {
    AppMessageBox(successText, MB_OK);
  }
  return result;
}

void primerOperation(QWidget* mainWindow) {
  CDlgInitComment commentDialog(mainWindow);
  if (reviewPending()) return;
  if (commentDialog.exec() != QDialog::Accepted) return;
  if (!cardRemovedFromLogger()) return;

  TemporaryFiles temporary;
  const QString logPath = temporary.make();
  QString commentPath;
  const QString comment = readSetting(Settings::Comment);
  if (!comment.isEmpty()) {
    commentPath = temporary.make();
    if (!writeComment(commentPath, comment)) {
      errorBox(mainWindow, QStringLiteral("The comment could not be written to %1.").arg(commentPath));
      return;
    }
  }
  OptionList list = primerOptionList(logPath, commentPath);
  if (!applyPortSettings(mainWindow)) return;
  runOperation(mainWindow, primer_main, list, logPath, QString::fromLatin1(kPrimerSucceeded),
               QString::fromLatin1(kPrimerFailed));
}

void harvestOperation(QWidget* mainWindow) {
  if (reviewPending()) return;
  const std::optional<QString> record = saveFileDialog().choose(mainWindow, proposedRecordName(std::time(nullptr)));
  if (!record) return;
  const HarvestOutputs outputs = harvestOutputs(*record);
  if (!cardRemovedFromLogger()) return;

  TemporaryFiles temporary;
  const QString logPath = temporary.make();
  OptionList list = harvestOptionList(outputs, logPath);
  if (!applyPortSettings(mainWindow)) return;
  runOperation(mainWindow, harvest_main, list, logPath, QString::fromLatin1(kHarvestSucceeded),
               QString::fromLatin1(kHarvestFailed), outputs.record);
}
