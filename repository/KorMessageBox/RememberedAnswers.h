// Remembered answers: a box with a check box that the user ticked stores
// its result per call site, and later calls from that site return it
// without showing anything.
//
// Stored format (it must not change, or remembered answers are lost):
//   settings  QSettings of the organisation = the company key (none when it
//             is empty: the file lies directly in the configuration folder)
//             and the application = the program's file name,
//   group     "KorMessageBox",
//   name      the module name's UTF-8 bytes, byte c at position i (from 0)
//             replaced by kValueNameLetters[(c + 5 * i) % 64], followed by
//             the line in decimal,
//   value     the result with its check-box bit, a 32-bit unsigned number.
// Settings that cannot be read or written are silent: a failed read counts
// as no answer, a failed write is dropped.
#pragma once

#include <QString>
#include <cstdint>

namespace nsKORRepository {

// The 64 letters and digits of the value names.
inline constexpr char kValueNameLetters[] = "WRFXNm86aeLAghoB0wsT1rJdifkbHjnyM3uQzUvGltCKSZD27pcV9Y5qIOEP4xQX";
static_assert(sizeof(kValueNameLetters) == 65);

QString RememberedValueName(const QString& module_name, int line);

// The answer stored for the call site, or 0 when there is none.
uint32_t ReadRememberedAnswer(const QString& company_key, const QString& module_name, int line);
void WriteRememberedAnswer(const QString& company_key, const QString& module_name, int line, uint32_t answer);

}  // namespace nsKORRepository
