/*
 * Keeps message box answers in QSettings; reading and writing share OpenSettings and Key, so both
 * reach the same file and entry for a call site.
 */
#include "repository/KorMessageBox/RememberedAnswers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace nsKORRepository {

namespace {

const QString kGroup = QStringLiteral("KorMessageBox");

// QSettings with an empty organisation would fall back to a made-up one;
// without a company key the program's file sits in the configuration
// folder itself.
std::unique_ptr<QSettings> OpenSettings(const QString& company_key) {
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  if (!company_key.isEmpty()) return std::make_unique<QSettings>(company_key, program);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<QSettings>(QDir(folder).filePath(program + QStringLiteral(".conf")), QSettings::IniFormat);
}

QString Key(const QString& module_name, int line) {
  return kGroup + QLatin1Char('/') + RememberedValueName(module_name, line);
}

}  // namespace

QString RememberedValueName(const QString& module_name, int line) {
  const QByteArray bytes = module_name.toUtf8();
  QString name;
  // Eleven more characters hold the longest 32-bit line number, ten digits and a minus sign.
  name.reserve(bytes.size() + 11);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const unsigned c = static_cast<unsigned char>(bytes[i]);
    // The position shifts the index, so equal bytes side by side pick different entries: "aa"
    // gives 97 % 64 = 33, then (97 + 5) % 64 = 38.
    name += QLatin1Char(kValueNameLetters[(c + 5 * static_cast<unsigned>(i)) % 64]);
  }
  return name + QString::number(line);
}

uint32_t ReadRememberedAnswer(const QString& company_key, const QString& module_name, int line) {
  const auto settings = OpenSettings(company_key);
  bool ok = false;
  const uint answer = settings->value(Key(module_name, line)).toUInt(&ok);
  // A missing value and one that is no number both give 0, so a stored 0 cannot be told from no
  // answer.
  return ok ? answer : 0;
}

void WriteRememberedAnswer(const QString& company_key, const QString& module_name, int line, uint32_t answer) {
  const auto settings = OpenSettings(company_key);
  settings->setValue(Key(module_name, line), static_cast<uint>(answer));
  // Writes the value out before returning, so that a later call can find it, even from another
  // process.
  settings->sync();
}

}  // namespace nsKORRepository
