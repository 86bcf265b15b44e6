#include "qxpanel/operations.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <list>
#include <vector>

#include "cardaccess/logger_link.h"
#include "cardaccess/permission_problem.h"
#include "cardaccess/serial_port.h"
#include "cardaccess/udisks_open.h"
#include "harvest/harvest_main.h"
#include "harvest/record_file.h"
#include "primer/primer_main.h"
#include "qxpanel/card_readers.h"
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
#include "runtime/break_signals.h"
#include "runtime/clock.h"
#include "runtime/held_files.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/program_entry.h"

using namespace nsKORRepository;

namespace {

constexpr int kFailurePauseMs = 4000;
constexpr int kEditorHeadStartMs = 1000;
constexpr int kProgressShowsMs = 1000;
// The end of the failure texts, which asks to look at the log.
const QString kReviewLog = QStringLiteral(" Review Logfile !!");

// The temporary files of one operation, held open while it runs (so that
// the operation opens each only as the file that was made) and removed
// when it ends.
class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;
  ~TemporaryFiles() {
    for (const TempFile& file : files_) {
      const QByteArray path = QFile::encodeName(file.path);
      release_held_file(path.constData());
      close(file.fd);
      unlink(path.constData());
    }
  }
  // A new empty file, or nullptr when none could be made; error() says why.
  const TempFile* make() {
    TempFile file = MakeTempFile();
    if (file.fd < 0) {
      error_ = file.error;
      return nullptr;
    }
    if (!hold_file(QFile::encodeName(file.path).constData(), file.fd)) {
      close(file.fd);
      QFile::remove(file.path);
      error_ = file.path + QStringLiteral(": too many temporary files");
      return nullptr;
    }
    files_.push_back(file);
    return &files_.back();
  }
  const QString& error() const { return error_; }

 private:
  std::list<TempFile> files_;  // a list: make() hands out pointers into it
  QString error_;
};

// SIGINT, SIGTERM and SIGHUP during an operation end it as Cancel does.
// Made before the operation's temporary files, so that it ends after them:
// once they are removed, a signal that came ends the program as the signal
// asks, after saying on standard error when a record file was left
// incomplete.
class BreakSignals {
 public:
  BreakSignals() { install_break_signals(); }
  BreakSignals(const BreakSignals&) = delete;
  BreakSignals& operator=(const BreakSignals&) = delete;
  ~BreakSignals() {
    restore_break_signals();
    const int signal = break_signal();
    if (signal == 0) return;
    if (record_file_unfinished()) {
      fprintf(stderr, "%s: %s: the record file %s is incomplete\n",
              QCoreApplication::applicationName().toLocal8Bit().constData(), break_signal_name(signal),
              tool_options().recordoutput);
    }
    end_by_break_signal(signal);
  }
};

// A break signal while a result box is up (the operation has ended, the
// handlers are still in place) closes the box, and any box opened from it,
// so that the program ends as it does during an operation: the caller
// removes the temporary files, and BreakSignals ends it by the signal.
class BoxesCloseOnBreak {
 public:
  BoxesCloseOnBreak() {
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (break_signal() == 0) return;
      // The boxes watch their windows: one that goes ends its loop.
      if (QWidget* box = QApplication::activeModalWidget()) box->deleteLater();
    });
    timer_.start(kBreakCheckMs);
  }

 private:
  static constexpr int kBreakCheckMs = 20;
  QTimer timer_;
};

// Every box of an operation belongs to the main window and is centred on
// it: after the comment dialog, the file dialog or the progress window the
// application's active window is an already hidden one, or none.
void errorBox(QWidget* mainWindow, const QString& text) { AppMessageBox(text, MB_ICONERROR | MB_OK, 0, 0, mainWindow); }

// A new temporary file of the operation; nullptr after telling the user
// that none could be made, so that the operation does not start.
const TempFile* makeTemporary(QWidget* mainWindow, TemporaryFiles& temporary) {
  const TempFile* file = temporary.make();
  if (file == nullptr) {
    errorBox(mainWindow,
             QStringLiteral("The operation cannot start: no temporary file can be made.\n%1").arg(temporary.error()));
  }
  return file;
}

// The comment, unchanged, without terminator or line end, into the file
// that MakeTempFile made and still holds.
bool writeComment(const TempFile& file, const QString& comment) {
  const QByteArray bytes = comment.toLocal8Bit();
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(file.fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0) break;
    done += n;
  }
  return done == bytes.size();
}

// False after telling the user which name the operation cannot take.
bool namesFit(QWidget* mainWindow, const OptionList& list) {
  QString refusal = optionTooLong(list);
  if (refusal.isEmpty()) refusal = optionWithControlCharacter(list);
  if (refusal.isEmpty()) return true;
  errorBox(mainWindow, refusal);
  return false;
}

// False after telling the user which file the operation may not write (the
// card, a disk, one file named twice: cardaccess/output_check.h), before the
// progress window shows. The options are collected as the entry collects
// them, the option file in the current folder among them; an option error
// is left to the entry, which reports it in the window.
bool outputsAllowed(QWidget* mainWindow, OptionList& list, OptionSet options, bool (*refused)(char*, size_t)) {
  OperationScope operation;  // what the options leave goes with it
  if (!program_options(list.count(), list.argv(), options)) return true;
  std::vector<char> refusal(kOutputRefusalMax);
  if (!refused(refusal.data(), refusal.size())) return true;
  errorBox(mainWindow, QStringLiteral("The operation cannot start.\n%1").arg(QString::fromLocal8Bit(refusal.data())));
  return false;
}

bool reviewPending(QWidget* mainWindow) {
  if (readSetting(Settings::Review) == 0) return false;
  AppMessageBox(QStringLiteral("Please review the settings before using Primer/Harvest"), MB_ICONWARNING | MB_OK, 0, 0,
                mainWindow);
  return true;
}

// Through the logger, the card must be out of it when the operation starts.
bool cardRemovedFromLogger(QWidget* mainWindow) {
  if (storedCardWay() != CardWay::Logger) return true;
  return AppMessageBox(QStringLiteral("Please remove the PC Card from the Quorvex\nand click on OK"),
                       MB_ICONINFORMATION | MB_OKCANCEL, 0, 0, mainWindow) == IDOK;
}

// With a card reader: it must be there, and a file system of its card that
// the desktop mounted is unmounted first if the user agrees (the card code
// refuses a mounted card).
bool cardReaderReady(QWidget* mainWindow) {
  if (storedCardWay() != CardWay::CardReader) return true;
  const QString name = readSetting(Settings::CardReader);
  if (name.isEmpty()) {
    errorBox(mainWindow, QStringLiteral("No card reader is chosen: choose one under Settings > General."));
    return false;
  }
  if (!QFileInfo::exists(name)) {
    errorBox(mainWindow, QStringLiteral("The card reader %1 is not connected.").arg(name));
    return false;
  }
  const std::optional<CardReaderDrive> drive = findCardReader(name);
  if (!drive || drive->mounted.isEmpty()) return true;
  QStringList mounted;
  for (const MountedFileSystem& fileSystem : drive->mounted)
    mounted.append(QStringLiteral("%1 on %2").arg(fileSystem.device, fileSystem.mountPoint));
  const QString question = QStringLiteral(
                               "The card in %1 has a mounted file system:\n%2\n\nUnmount it and go on? Files "
                               "still being written to it may be lost.")
                               .arg(cardReaderText(*drive), mounted.join(QLatin1Char('\n')));
  if (AppMessageBox(question, MB_ICONQUESTION | MB_YESNO, 0, 0, mainWindow) != IDYES) return false;
  for (const MountedFileSystem& fileSystem : drive->mounted) {
    const QString problem = unmountFileSystem(fileSystem);
    if (!problem.isEmpty()) {
      errorBox(mainWindow, QStringLiteral("%1 could not be unmounted: %2").arg(fileSystem.device, problem));
      return false;
    }
  }
  return true;
}

// The logger link's port and baud rate, for whichever way the card is
// reached. An LgrPort too short to name a port abandons the operation.
bool applyPortSettings(QWidget* mainWindow) {
  const QString lgrPort = readSetting(Settings::LgrPort);
  const std::optional<uint32_t> port = loggerPortNumber(lgrPort);
  if (!port) {
    // The setting by its name, as the settings file has it.
    errorBox(mainWindow,
             (lgrPort.isEmpty() ? QStringLiteral("The COM port setting LgrPort is empty.")
                                : QStringLiteral("The COM port setting LgrPort (\"%1\") names no port.").arg(lgrPort)) +
                 QStringLiteral("\nChoose a port under Settings > General."));
    return false;
  }
  logger_link_port_settings(*port, readSetting(Settings::LgrBaud));
  return true;
}

}  // namespace

int runOperation(QWidget* mainWindow, OperationEntry entry, OptionList& list, const QString& logPath,
                 const QString& successText, const QString& failureText, const QString& recordFile) {
  int result = 0;
  QString lastError;
  {
    CDlgProgress progress(mainWindow);
    progress.show();
    progress.raise();
    progress.activateWindow();
    // An operation that fails at once still has its window on the screen.
    waitUntilProgressShows(kProgressShowsMs);
    result = entry(list.count(), list.argv());
    port_close();
    // Ended by a signal: no pause, editor or box; the program ends once the
    // caller has removed its temporary files (BreakSignals).
    if (result != 0 && break_signal() != 0) return result;
    // The operation's last lines and count (100 % after a success) are the
    // window's last frame.
    showProgressNow();
    if (result != 0) {
      // The last lines stay on the screen through the pause, which keeps
      // the window alive; Cancel ends it.
      waitWithProgress(kFailurePauseMs);
      lastError = progress.errorLine();
    }
    progress.hide();
    CXDialog::PumpMessages();
  }
  // A failure before the log was opened (an option file's error) leaves
  // it empty: the box then says the error, and no empty log is shown.
  const bool logged = QFileInfo(logPath).size() > 0;
  QString failure = failureText;
  if (!logged && failure.endsWith(kReviewLog)) failure.chop(kReviewLog.size());
  if (result != 0 && logged) {
    showInEditor(logPath);
    waitWithProgress(kEditorHeadStartMs);
  }
  if (break_signal() != 0) return result;
  const BoxesCloseOnBreak closeOnBreak;
  if (result != 0) {
    mainWindow->showNormal();
    mainWindow->raise();
    mainWindow->activateWindow();
    // The box names what went wrong last.
    // A card reader or a serial port the user may not open: why, and what
    // to do.
    const QString permission = QString::fromLocal8Bit(card_permission_problem());
    if (!permission.isEmpty()) lastError = permission;
    AppMessageBox(lastError.isEmpty() ? failure : failure + QStringLiteral("\n\n") + lastError, MB_ICONERROR | MB_OK, 0,
                  0, mainWindow);
  } else if (!recordFile.isEmpty()) {
    recordsSuccessBox(mainWindow, successText, recordFile);
  } else {
    AppMessageBox(successText, MB_OK, 0, 0, mainWindow);
  }
  return result;
}

void primerOperation(QWidget* mainWindow) {
  CDlgInitComment commentDialog(mainWindow);
  if (reviewPending(mainWindow)) return;
  if (commentDialog.exec() != QDialog::Accepted) return;
  if (!cardRemovedFromLogger(mainWindow)) return;
  if (!cardReaderReady(mainWindow)) return;

  BreakSignals breaks;
  TemporaryFiles temporary;
  const TempFile* log = makeTemporary(mainWindow, temporary);
  if (log == nullptr) return;
  QString commentPath;
  const QString comment = readSetting(Settings::Comment);
  if (!comment.isEmpty()) {
    const TempFile* copy = makeTemporary(mainWindow, temporary);
    if (copy == nullptr) return;
    commentPath = copy->path;
    if (!writeComment(*copy, comment)) {
      errorBox(mainWindow, QStringLiteral("The comment could not be written to %1.").arg(commentPath));
      return;
    }
  }
  OptionList list = primerOptionList(log->path, commentPath);
  if (!namesFit(mainWindow, list)) return;
  if (!outputsAllowed(mainWindow, list, OptionSet::primer, primer_outputs_refused)) return;
  if (!applyPortSettings(mainWindow)) return;
  runOperation(mainWindow, primer_main, list, log->path, QString::fromLatin1(kPrimerSucceeded),
               QString::fromLatin1(kPrimerFailed));
}

void harvestOperation(QWidget* mainWindow) {
  if (reviewPending(mainWindow)) return;
  const std::optional<QString> record = saveFileDialog().choose(mainWindow, proposedRecordName(std::time(nullptr)));
  if (!record) return;
  const HarvestOutputs outputs = harvestOutputs(*record);
  if (!cardRemovedFromLogger(mainWindow)) return;
  if (!cardReaderReady(mainWindow)) return;

  BreakSignals breaks;
  TemporaryFiles temporary;
  const TempFile* log = makeTemporary(mainWindow, temporary);
  if (log == nullptr) return;
  OptionList list = harvestOptionList(outputs, log->path);
  if (!namesFit(mainWindow, list)) return;
  if (!outputsAllowed(mainWindow, list, OptionSet::harvest, harvest_outputs_refused)) return;
  if (!applyPortSettings(mainWindow)) return;
  runOperation(mainWindow, harvest_main, list, log->path, QString::fromLatin1(kHarvestSucceeded),
               QString::fromLatin1(kHarvestFailed), outputs.record);
}
