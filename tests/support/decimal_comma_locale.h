// A locale with a decimal comma (de_DE.UTF-8) for tests that check that
// numbers are read and written the same whatever the user's locale is.
// Where the system has no such locale compiled, it is compiled once per
// process with localedef into a folder of the test's own (LOCPATH), so
// that neither root nor a change to the system is needed.
#pragma once

#include <string>
#include <utility>
#include <vector>

constexpr char kDecimalCommaLocale[] = "de_DE.UTF-8";

// The environment that gives a child program the locale:
// LC_ALL=de_DE.UTF-8, and LOCPATH where it was compiled here. Empty with
// `error` set when it cannot be made (localedef or the locales' sources,
// Debian package `locales`, missing).
std::vector<std::pair<std::string, std::string>> decimal_comma_environment(std::string* error);

// Switches this process to the locale (setlocale(LC_ALL)); false with
// `error` set when it cannot be made.
bool use_decimal_comma_locale(std::string* error);
