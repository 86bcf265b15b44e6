// The option list an operation entry is called with: an argument vector of
// "name=value" texts (numbers as unsigned decimals), ended by a null entry.
// Entry 0 takes the program-name position; the option reader derives the
// name of its option file from it.
//
//   OptionList list;
//   list.add("QXPANEL", "1");
//   list.add("prompt", 0u);
//   harvest_main(list.count(), list.argv());
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class OptionList {
 public:
  // "name=value", the value in the local 8-bit encoding of file names.
  void add(const char* name, const QString& value);
  // "name=value" with the value as "%u".
  void add(const char* name, uint32_t value);

  int count() const { return int(entries_.size()); }
  const std::vector<std::string>& entries() const { return entries_; }
  // The entries followed by a null entry; valid until the next add().
  char** argv();

 private:
  std::vector<std::string> entries_;
  std::vector<char*> argv_;
};
