// <regex> for tests. GCC 12 with the sanitizers warns that std::regex's
// compiler moves a std::function that may be uninitialized: a false
// positive inside the standard header, so it is silenced for that header
// alone, in one place for every test that matches with std::regex.
#pragma once

#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
