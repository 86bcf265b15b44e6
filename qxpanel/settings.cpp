/*
 * Carries settings between the table in settings.h and the store, through a fresh CAppSettings for
 * each call. The card way is one choice kept in two numbers.
 */
#include "qxpanel/settings.h"

#include "repository/CAppSettings.h"

using nsKORRepository::CAppSettings;

uint32_t readSetting(const NumberSetting& setting) {
  return CAppSettings().ReadNumber(QString::fromLatin1(setting.section), QString::fromLatin1(setting.name),
                                   setting.fallback);
}

QString readSetting(const TextSetting& setting) {
  return CAppSettings().ReadText(QString::fromLatin1(setting.section), QString::fromLatin1(setting.name),
                                 QString::fromLatin1(setting.fallback));
}

void writeSetting(const NumberSetting& setting, uint32_t value) {
  CAppSettings().WriteNumber(QString::fromLatin1(setting.section), QString::fromLatin1(setting.name), value);
}

void writeSetting(const TextSetting& setting, const QString& value) {
  CAppSettings().WriteText(QString::fromLatin1(setting.section), QString::fromLatin1(setting.name), value);
}

CardWay storedCardWay() {
  // UseCardReader goes first: with both settings at 1 the answer is CardReader, and UseLogger is
  // not looked at.
  if (readSetting(Settings::UseCardReader) != 0) return CardWay::CardReader;
  return readSetting(Settings::UseLogger) != 0 ? CardWay::Logger : CardWay::PcCard;
}

void storeCardWay(CardWay way) {
  writeSetting(Settings::UseCardReader, way == CardWay::CardReader ? 1 : 0);
  // For the card reader UseLogger keeps its earlier value, which is what versions without
  // UseCardReader go by.
  if (way != CardWay::CardReader) writeSetting(Settings::UseLogger, way == CardWay::Logger ? 1 : 0);
}
