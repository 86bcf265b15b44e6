/*
 * Passes the escaped name and the error's text to error_message(), which shows and logs them.
 */
#include "runtime/system_reason.h"

#include <cstring>

#include "runtime/shown_name.h"
#include "runtime/user_port.h"

void report_system_reason(const char* name, int error) {
  if (error != 0) error_message("%s: %s", shown_name(name).text, strerror(error));
}
