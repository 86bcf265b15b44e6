// The console echo of a line in automatic mode.
#pragma once

#include <cstddef>

// The echo text of `line` (up to its zero byte), with its line feed: at most
// the first 75 characters, printable ASCII (0x20-0x7E) as is and every other
// byte as a blank; "..." when the line goes on past 75 characters and its
// 76th character is printable. `out` needs kEchoSize bytes.
constexpr size_t kEchoWidth = 75;
constexpr size_t kEchoSize = kEchoWidth + 3 + 1 + 1;
void echo_text(const char* line, char* out);
