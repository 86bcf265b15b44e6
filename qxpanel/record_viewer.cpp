/*
 * Shows a result box whose report button starts the viewer as a process of its own. The program is
 * looked up at the click, not when the box opens.
 */
#include "qxpanel/record_viewer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "repository/KorMessageBox/AppMessageBox.h"
#include "repository/KorMessageBox/KorMessageBox.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"

using namespace nsKORRepository;

QString recordViewerProgram() {
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qxview"));
  // Without an executable beside this program the bare name is returned, which startDetached looks
  // up in the PATH.
  return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("qxview");
}

bool startRecordViewer(const QString& recordFile) {
  // "--" first: a record file whose name begins with "-" is still a file.
  return QProcess::startDetached(recordViewerProgram(),
                                 {QStringLiteral("--"), QFileInfo(recordFile).absoluteFilePath()});
}

void recordsSuccessBox(QWidget* owner, const QString& text, const QString& recordFile) {
  // As AppMessageBox, with the report button as "Show records" (Alt+S).
  KorMessageBoxOptions options;
  options.module_name = QString::fromLatin1(kAppMessageBoxModule);
  options.line = kAppMessageBoxLine;
  options.report_caption = QStringLiteral("&Show records");
  // Captures the file name by value, so the callback has its own copy. A failed start is told in a
  // second box, with the program name that was tried.
  options.report_callback = [recordFile](const QString&, uintptr_t) {
    if (!startRecordViewer(recordFile))
      AppMessageBox(QStringLiteral("The record viewer %1 could not be started.").arg(recordViewerProgram()),
                    MB_ICONERROR | MB_OK);
  };
  KorMessageBox(owner ? owner : QApplication::activeWindow(), text, QCoreApplication::applicationName(), MB_OK,
                &options);
}
