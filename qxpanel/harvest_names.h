// The file names of a Harvest operation: the record file name proposed to
// the user, and the comment and option file names beside the chosen one.
#pragma once

#include <QString>
#include <ctime>

// What a reading writes. An empty comment or option name: not wanted.
struct HarvestOutputs {
  QString record;
  QString comment;
  QString option;
};

// `name` with the local time `now` as "_%Y%m%d%H%M" (_201003151427)
// between its base name and its extension (the last dot of the last path
// component and what follows it); with nothing between them when the time
// cannot be converted or formatted.
QString timeStampedName(const QString& name, std::time_t now);

// The name the save-file dialog starts from: FileData, time-stamped at
// `now` when TimeStamp is not 0.
QString proposedRecordName(std::time_t now);

// The outputs for the chosen record file: the comment file (".txt") when
// CreateComment is not 0, the option file (".opt") when CreateOpts is not
// 0, each the record file name with its extension replaced (or appended).
HarvestOutputs harvestOutputs(const QString& record);
