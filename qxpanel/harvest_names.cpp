/*
 * Derives the file names of a reading from the settings and the clock. The time is a parameter
 * rather than read here, so the same input gives the same name; proposedRecordName() makes the
 * proposal, and harvestOutputs() works on the name finally chosen.
 */
#include "qxpanel/harvest_names.h"

#include "qxpanel/settings.h"
#include "repository/Paths.h"

using nsKORRepository::ReplaceExtension;
using nsKORRepository::SplitPath;

namespace {

QString timeStampText(std::time_t now) {
  std::tm local{};
  // A failed conversion yields an empty stamp, which leaves the name as it was.
  if (localtime_r(&now, &local) == nullptr) return QString();
  char text[128];
  // strftime() returns the length without the terminator, 13 for a four-digit year, or 0 when the
  // text does not fit, which again gives an empty stamp.
  const size_t length = std::strftime(text, sizeof text, "_%Y%m%d%H%M", &local);
  return QString::fromLatin1(text, qsizetype(length));
}

}  // namespace

QString timeStampedName(const QString& name, std::time_t now) {
  QString drive, folder, base, extension;
  SplitPath(name, &drive, &folder, &base, &extension);
  return drive + folder + base + timeStampText(now) + extension;
}

QString proposedRecordName(std::time_t now) {
  const QString name = readSetting(Settings::FileData);
  return readSetting(Settings::TimeStamp) != 0 ? timeStampedName(name, now) : name;
}

HarvestOutputs harvestOutputs(const QString& record) {
  HarvestOutputs outputs;
  outputs.record = record;
  if (readSetting(Settings::CreateComment) != 0) outputs.comment = ReplaceExtension(record, QStringLiteral(".txt"));
  if (readSetting(Settings::CreateOpts) != 0) outputs.option = ReplaceExtension(record, QStringLiteral(".opt"));
  return outputs;
}
