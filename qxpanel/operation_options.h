// The option lists of the two operations, built from the stored settings
// (settings.h) and the operation's own files. Every list starts with the
// common head: "QXPANEL=1", then "driver=<CardReader>" when UseCardReader
// is not 0, "driver=****CARDHOST" when UseLogger is not 0
// ("driver=****<LgrPort>" when LgrPort is a device path, such as a USB
// adapter's /dev/serial/by-id name), else
// "driver=\\.\<PCMCIADriver>" and "slot=<PCMCIASocket>".
// Options the list leaves out keep their defaults in the entry.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "qxpanel/harvest_names.h"
#include "qxpanel/option_list.h"

// The head, then cardsize=0, prompt=0, logfile, comment (only when
// `commentPath` is not empty), baudrate, parameter ("%d%s%d" of
// SrcDataBits, SrcParity, SrcStopBits), protocol (the code of protocol
// number 128), timeout, memoryfull, rtscontrol.
OptionList primerOptionList(const QString& logPath, const QString& commentPath);

// The head, then recordoutput, prompt=0, logfile, commentoutput and
// optionoutput (each only when not empty), format, filter.
OptionList harvestOptionList(const HarvestOutputs& outputs, const QString& logPath);

// A text for the user that names the first file of `list` whose name is
// longer than the operation can take, with its length and the limit (a
// long name by its start and end); empty when every name fits.
QString optionTooLong(const OptionList& list);

// A text for the user that names the first file of `list` whose name holds
// a control character (a line feed, a tab, any byte below 0x20 or 0x7F),
// shown escaped; empty when no name holds one.
QString optionWithControlCharacter(const OptionList& list);

// The logger link's COM port number for LgrPort: its fourth character
// minus '0' ("COM1" to "COM9" give 1 to 9; only that character counts);
// 0 (left to the environment) for a device path. Nothing for a text
// shorter than three characters.
std::optional<uint32_t> loggerPortNumber(const QString& lgrPort);
