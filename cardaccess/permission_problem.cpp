/*
 * Holds one message in a fixed buffer: a later note replaces it, text too long is cut, and the
 * registered StateReset function empties it.
 */
#include "cardaccess/permission_problem.h"

#include <climits>
#include <cstdio>

#include "runtime/operation.h"

namespace {

char g_permission_problem[2 * PATH_MAX];

void reset_permission_problem() { g_permission_problem[0] = '\0'; }
const StateReset g_permission_reset(reset_permission_problem);

}  // namespace

void note_permission_problem(const char* text) {
  std::snprintf(g_permission_problem, sizeof g_permission_problem, "%s", text);
}

const char* card_permission_problem() { return g_permission_problem; }
