// The front end's stored settings: every value with its section, name,
// type and default, in one table, and the typed reads and writes on the
// application's settings store (QSettings of organisation "KOR Labs",
// application QXPANEL, one group per section).
//
// Numbers read back as unsigned 32-bit values; a value that is absent or
// cannot be read gives its default, and reading creates nothing. A write
// that fails is dropped, the old value staying in effect; the first such
// failure of the process is shown in a box (repository/CAppSettings.h).
//
//   if (readSetting(Settings::UseLogger) != 0) ...
//   writeSetting(Settings::Review, 0);
#pragma once

#include <QString>
#include <cstdint>

struct NumberSetting {
  const char* section;
  const char* name;
  uint32_t fallback;
};

struct TextSetting {
  const char* section;
  const char* name;
  const char* fallback;
};

namespace Settings {

// General: how the card is reached; the settings review.
inline constexpr NumberSetting UseLogger{"General", "UseLogger", 1};  // 0: the PC Card driver
inline constexpr TextSetting LgrPort{"General", "LgrPort", "COM1"};   // the fourth character is the port digit
inline constexpr NumberSetting LgrBaud{"General", "LgrBaud", 115200};
inline constexpr TextSetting PCMCIADriver{"General", "PCMCIADriver", "pellix97"};
inline constexpr NumberSetting PCMCIASocket{"General", "PCMCIASocket", 0};
inline constexpr NumberSetting Review{"General", "Review", 1};  // not 0: the operations are refused
// Not 0: the card reader of CardReader (older versions know only UseLogger
// and go by it).
inline constexpr NumberSetting UseCardReader{"General", "UseCardReader", 0};
inline constexpr TextSetting CardReader{"General", "CardReader", ""};  // its stable name (/dev/disk/by-id/...)

// Primer: the recording parameters a preparation writes, and the comment.
inline constexpr NumberSetting SrcBaud{"Primer", "SrcBaud", 9600};
inline constexpr NumberSetting SrcDataBits{"Primer", "SrcDataBits", 8};
inline constexpr TextSetting SrcParity{"Primer", "SrcParity", "N"};
inline constexpr NumberSetting SrcStopBits{"Primer", "SrcStopBits", 1};
inline constexpr TextSetting MemFull{"Primer", "MemFull", "stop_logger"};
inline constexpr TextSetting RtsCtrl{"Primer", "RtsCtrl", "recording"};
inline constexpr NumberSetting TimeOut{"Primer", "TimeOut", 250};
inline constexpr TextSetting Comment{"Primer", "Comment", ""};

// Harvest: where and how a reading writes its files.
inline constexpr TextSetting FileData{"Harvest", "FileData", "Harvest.dat"};
inline constexpr TextSetting Format{"Harvest", "Format", "raw"};
inline constexpr TextSetting Filter{"Harvest", "Filter", "all"};
inline constexpr NumberSetting TimeStamp{"Harvest", "TimeStamp", 1};
inline constexpr NumberSetting CreateComment{"Harvest", "CreateComment", 0};
inline constexpr NumberSetting CreateOpts{"Harvest", "CreateOpts", 0};

// The main window's position (section WindowPos) belongs to its
// CPersistentScreenPos.

}  // namespace Settings

// How the card is reached, from UseCardReader and UseLogger.
enum class CardWay { Logger, PcCard, CardReader };
CardWay storedCardWay();
// Stores the way: UseCardReader, and UseLogger for the logger and the PC
// Card driver.
void storeCardWay(CardWay way);

uint32_t readSetting(const NumberSetting& setting);
QString readSetting(const TextSetting& setting);
void writeSetting(const NumberSetting& setting, uint32_t value);
void writeSetting(const TextSetting& setting, const QString& value);
