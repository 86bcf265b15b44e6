#include "repository/CXDialog.h"

#include <QCoreApplication>
#include <limits>

namespace nsKORRepository {

CXDialog::CXDialog(int templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {}

CXDialog::~CXDialog() = default;

void CXDialog::PumpMessages() {
  // Without WaitForMoreEvents, processEvents repeats until a pass finds
  // nothing to do; the time limit is there only to say "no limit".
  QCoreApplication::processEvents(QEventLoop::AllEvents, std::numeric_limits<int>::max());
}

}  // namespace nsKORRepository
