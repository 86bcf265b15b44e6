#include "repository/KorMessageBox/AppMessageBox.h"

#include <QApplication>

#include "repository/KorMessageBox/KorMessageBox.h"

namespace nsKORRepository {

int AppMessageBox(const QString& text, uint32_t type, int help_context, int time_out, QWidget* owner) {
  KorMessageBoxOptions options;
  options.help_context = help_context;
  options.time_out = time_out;
  options.module_name = QString::fromLatin1(kAppMessageBoxModule);
  options.line = kAppMessageBoxLine;
  const int result = KorMessageBox(owner ? owner : QApplication::activeWindow(), text,
                                   QCoreApplication::applicationName(), type, &options);
  return static_cast<int>(static_cast<uint32_t>(result) & ~KMB_TIMED_OUT);
}

}  // namespace nsKORRepository
