// The system's reason after a failed step's own message.
#pragma once

// Reports "%s: %s" with `name` (control characters escaped, as every
// message shows a name) and strerror(`error`), as the message that follows
// the step's own one: "ERROR: out/r.dat: No space left on device".
// Nothing for 0 (no reason known).
void report_system_reason(const char* name, int error);
