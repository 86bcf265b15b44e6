// The two card operations of the main window's menu, from the first check
// to the clean-up. Each runs in-process on the user-interface thread:
// it builds the option list from the settings, hands the logger link its
// port and baud rate, shows the progress window while the entry runs,
// closes the serial port, and reports the result in a message box; after
// a failure it first pauses 4 s with the window and its last lines on the
// screen (alive, and ended early by Cancel), opens the log in the text
// editor, and names the last error line in the box. Temporary files are
// removed on every way out. An operation that would write the card or one
// file twice (the record file named like its comment file, say) does not
// start: a box names both names before the progress window shows.
#pragma once

#include <QString>

class OptionList;
class QWidget;

// The result boxes' texts of the two operations.
inline constexpr char kPrimerSucceeded[] = "Card successfully initialized";
inline constexpr char kPrimerFailed[] = "Init done!\nThere were errors. Review Logfile !!";
inline constexpr char kHarvestSucceeded[] = "Card successfully read";
inline constexpr char kHarvestFailed[] = "Read done!\nThere were errors. Review Logfile !!";

// Primer: comment dialog, then the preparation (primer_main).
void primerOperation(QWidget* mainWindow);
// Harvest: save-file dialog for the record file, then the reading
// (harvest_main).
void harvestOperation(QWidget* mainWindow);

// The part both share, from the progress window to the result box: runs
// `entry` with `list` (whose log file is `logPath`) and returns its result.
// With a `recordFile`, the success box offers to show it in the viewer.
using OperationEntry = int (*)(int argc, char** argv);
int runOperation(QWidget* mainWindow, OperationEntry entry, OptionList& list, const QString& logPath,
                 const QString& successText, const QString& failureText, const QString& recordFile = QString());
