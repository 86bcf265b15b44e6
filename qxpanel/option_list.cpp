/*
 * Builds the "name=value" strings and collects pointers into them afresh on each argv() call,
 * since an add() may move the strings.
 */
#include "qxpanel/option_list.h"

void OptionList::add(const char* name, const QString& value) {
  entries_.push_back(std::string(name) + '=' + value.toLocal8Bit().toStdString());
}

void OptionList::add(const char* name, uint32_t value) {
  entries_.push_back(std::string(name) + '=' + std::to_string(value));
}

char** OptionList::argv() {
  argv_.clear();
  for (std::string& entry : entries_) argv_.push_back(entry.data());
  argv_.push_back(nullptr);
  return argv_.data();
}
