#include "repository/CProcess.h"

#include <QProcess>
#include <QStringList>

namespace nsKORRepository {

CProcess::CProcess(const QString& applicationName, const QString& commandLine)
    : m_applicationName(applicationName), m_commandLine(commandLine) {}

CProcess::CProcess(const QString& program, const QStringList& arguments)
    : m_applicationName(program), m_hasArgumentList(true), m_arguments(arguments) {}

CProcess::~CProcess() = default;

bool CProcess::Start() const {
  if (m_hasArgumentList) return !m_applicationName.isEmpty() && QProcess::startDetached(m_applicationName, m_arguments);
  QStringList arguments = QProcess::splitCommand(m_commandLine);
  QString program = m_applicationName;
  if (!arguments.isEmpty()) {
    const QString first = arguments.takeFirst();
    if (program.isEmpty()) program = first;
  }
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, arguments);
}

}  // namespace nsKORRepository
