#include "qxpanel/stored_choice.h"

#include "repository/CXComboBox.h"

void selectStored(nsKORRepository::CXComboBox* box, const TextSetting& setting) {
  if (!box->SelectExact(readSetting(setting))) box->SelectExact(QString::fromLatin1(setting.fallback));
}

void selectStored(nsKORRepository::CXComboBox* box, const NumberSetting& setting) {
  if (!box->SelectNumber(readSetting(setting), "%u")) box->SelectNumber(setting.fallback, "%u");
}
