// For tests that call an operation's entry in-process: the argument vector
// built from texts, ended by a null entry, as a program's main hands it.
#pragma once

#include <string>
#include <vector>

using OperationEntry = int (*)(int, char**);

inline int call_entry(OperationEntry entry, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return entry(int(args.size()), argv.data());
}

// The same with entry 0 "QXPANEL=1", as the desktop front end calls it.
inline int call_entry_as_front_end(OperationEntry entry, std::vector<std::string> args) {
  args.insert(args.begin(), "QXPANEL=1");
  return call_entry(entry, std::move(args));
}
