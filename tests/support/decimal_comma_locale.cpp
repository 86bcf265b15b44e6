/*
 * Finds or builds the locale once per process and gives it to child programs through an
 * environment, or to this process through setlocale(). Both public functions take the result from
 * made(), so a failed localedef run is remembered and reported to each caller without another
 * attempt.
 */
#include "tests/support/decimal_comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <mutex>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct Made {
  std::string locpath;  // empty: the system has the locale
  std::string error;
};

const Made& made() {
  static Made m;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* before = setlocale(LC_ALL, nullptr);
    // Copied because the next setlocale() may overwrite the string that `before` points to; the
    // trial below changes the whole process's locale, and this copy puts it back.
    const std::string saved = before != nullptr ? before : "C";
    const bool system_has = setlocale(LC_ALL, kDecimalCommaLocale) != nullptr;
    setlocale(LC_ALL, saved.c_str());
    if (system_has) return;
    static TempDir* dir = new TempDir();  // lives as long as the process
    ProgramRun run;
    // The C library looks for the normalised name ("utf8").
    run.args = {"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", dir->file("de_DE.utf8")};
    run.stdin_null = true;
    const ProgramResult result = run_program(run);
    if (result.exit_code != 0) {
      m.error =
          "localedef could not make " + std::string(kDecimalCommaLocale) + " (Debian package locales): " + result.err;
      return;
    }
    m.locpath = dir->path();
  });
  return m;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> decimal_comma_environment(std::string* error) {
  const Made& m = made();
  if (!m.error.empty()) {
    *error = m.error;
    return {};
  }
  std::vector<std::pair<std::string, std::string>> env;
  if (!m.locpath.empty()) env.emplace_back("LOCPATH", m.locpath);
  env.emplace_back("LC_ALL", kDecimalCommaLocale);
  return env;
}

bool use_decimal_comma_locale(std::string* error) {
  const Made& m = made();
  if (!m.error.empty()) {
    *error = m.error;
    return false;
  }
  // LOCPATH has to be set before setlocale(), which looks there when it loads the locale.
  if (!m.locpath.empty()) setenv("LOCPATH", m.locpath.c_str(), 1);
  if (setlocale(LC_ALL, kDecimalCommaLocale) == nullptr) {
    *error = std::string("setlocale(") + kDecimalCommaLocale + ") failed";
    return false;
  }
  return true;
}
