#include "qxpanel/operation_options.h"

#include "cardformat/card_layout.h"
#include "qxpanel/settings.h"
#include "runtime/options.h"
#include "runtime/shown_name.h"

namespace {

// Every preparation writes the protocol of this number.
constexpr uint32_t kPanelProtocolNumber = 128;

OptionList commonHead() {
  OptionList list;
  list.add("QXPANEL", QStringLiteral("1"));
  const CardWay way = storedCardWay();
  if (way == CardWay::CardReader) {
    list.add("driver", readSetting(Settings::CardReader));
  } else if (way == CardWay::Logger) {
    // A port chosen by its device (a USB adapter's by-id name) goes to the
    // logger back end in the driver option.
    const QString port = readSetting(Settings::LgrPort);
    list.add("driver", port.startsWith('/') ? QStringLiteral("****") + port : QStringLiteral("****CARDHOST"));
  } else {
    list.add("driver", QStringLiteral("\\\\.\\") + readSetting(Settings::PCMCIADriver));
    list.add("slot", readSetting(Settings::PCMCIASocket));
  }
  return list;
}

}  // namespace

OptionList primerOptionList(const QString& logPath, const QString& commentPath) {
  OptionList list = commonHead();
  list.add("cardsize", 0u);
  list.add("prompt", 0u);
  list.add("logfile", logPath);
  // An empty path leaves the whole entry out instead of passing "comment=" without a value.
  if (!commentPath.isEmpty()) list.add("comment", commentPath);
  list.add("baudrate", readSetting(Settings::SrcBaud));
  // Joined without separators: 8 data bits, parity "N" and 1 stop bit give "8N1".
  list.add("parameter", QString::asprintf("%d", int(readSetting(Settings::SrcDataBits))) +
                            readSetting(Settings::SrcParity) +
                            QString::asprintf("%d", int(readSetting(Settings::SrcStopBits))));
  // Always eight hexadecimal digits, padded with zeros on the left. The number is a constant, so
  // no setting affects this entry.
  list.add("protocol", QString::asprintf("0x%08x", unsigned(protocol_code(kPanelProtocolNumber))));
  list.add("timeout", readSetting(Settings::TimeOut));
  list.add("memoryfull", readSetting(Settings::MemFull));
  list.add("rtscontrol", readSetting(Settings::RtsCtrl));
  return list;
}

OptionList harvestOptionList(const HarvestOutputs& outputs, const QString& logPath) {
  OptionList list = commonHead();
  list.add("recordoutput", outputs.record);
  list.add("prompt", 0u);
  list.add("logfile", logPath);
  if (!outputs.comment.isEmpty()) list.add("commentoutput", outputs.comment);
  if (!outputs.option.isEmpty()) list.add("optionoutput", outputs.option);
  list.add("format", readSetting(Settings::Format));
  list.add("filter", readSetting(Settings::Filter));
  return list;
}

namespace {

// What each file name of the option lists is, for the user.
QString fileRole(const std::string& option) {
  if (option == "recordoutput") return QStringLiteral("record file");
  if (option == "commentoutput") return QStringLiteral("comment file");
  if (option == "optionoutput") return QStringLiteral("option file");
  if (option == "logfile") return QStringLiteral("temporary log file");
  if (option == "comment") return QStringLiteral("temporary comment file");
  if (option == "driver") return QStringLiteral("PC Card driver");
  return QString::fromStdString(option);
}

// A name of thousands of characters would make a box taller than the
// screen: its start and its end are what tell which file it is.
QString shortenedName(const QString& name) {
  constexpr qsizetype kKept = 40;
  if (name.size() <= 2 * kKept + 1) return name;
  return name.left(kKept) + QChar(0x2026) + name.right(kKept);
}

}  // namespace

QString optionTooLong(const OptionList& list) {
  for (const std::string& entry : list.entries()) {
    const size_t separator = entry.find('=');
    if (separator == std::string::npos) continue;
    const std::string name = entry.substr(0, separator);
    const size_t length = entry.size() - separator - 1;
    const size_t limit = option_value_limit(name.c_str());
    if (length <= limit) continue;
    return QStringLiteral("The name of the %1 is too long (%2 characters, at most %3):\n%4")
        .arg(fileRole(name))
        .arg(length)
        .arg(limit)
        .arg(shortenedName(QString::fromLocal8Bit(entry.substr(separator + 1))));
  }
  return QString();
}

QString optionWithControlCharacter(const OptionList& list) {
  for (const std::string& entry : list.entries()) {
    const size_t separator = entry.find('=');
    if (separator == std::string::npos) continue;
    const std::string name = entry.substr(0, separator);
    const std::string value = entry.substr(separator + 1);
    if (!option_takes_file_name(name.c_str()) || !has_control_character(value.c_str())) continue;
    return QStringLiteral("The name of the %1 holds a control character, which no file name may hold:\n%2")
        .arg(fileRole(name))
        .arg(QString::fromLocal8Bit(shown_name(value.c_str()).text));
  }
  return QString();
}

std::optional<uint32_t> loggerPortNumber(const QString& lgrPort) {
  const QByteArray text = lgrPort.toLocal8Bit();
  // A device path names no COM port: the number is left to the environment.
  if (text.startsWith('/')) return 0u;
  if (text.size() < 3) return std::nullopt;
  // A text of three characters has its terminator in the fourth place.
  return uint32_t(int(text.constData()[3]) - '0');
}
