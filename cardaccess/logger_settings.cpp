// The logger link's settings (see logger_settings.h).
#include "cardaccess/logger_settings.h"

#include <cstdlib>

#include "runtime/options.h"

const LinkSettingRule kLinkSettingRules[kLinkSettingCount] = {
    {&LinkSettings::port, "QX_COM", "", 1, 9, 1, "COM port of the link"},
    {&LinkSettings::maxrate, "QX_MAXRATE", "Baud", 115200, 500000, 115200, "true rate of the port set to 115200"},
    {&LinkSettings::baudrate, "QX_BAUDRATE", "Baud", 600, 500000, 9600, "baud rate of the link"},
    {&LinkSettings::tsohstx, "QX_TSOHSTX", "ms", 100, 30000, 250, "longest wait for STX after SOH"},
    {&LinkSettings::tcmdack, "QX_TCMDACK", "ms", 100, 30000, 250, "longest wait for ACK after a request"},
    {&LinkSettings::tcmdrsp, "QX_TCMDRSP", "ms", 500, 30000, 10000, "longest wait for a reply"},
    {&LinkSettings::tbytbyt, "QX_TBYTBYT", "ms", 100, 30000, 250, "longest gap within a reply"},
};

LinkSettings default_link_settings() {
  LinkSettings settings = {};
  // The member pointer in each rule picks the field to fill, so a setting gets its default through
  // its table row alone.
  for (const LinkSettingRule& rule : kLinkSettingRules) settings.*rule.field = rule.fallback;
  return settings;
}

bool link_setting_from_environment(const LinkSettingRule& rule, uint32_t* value) {
  const char* text = std::getenv(rule.variable);
  if (text == nullptr) return false;
  const uint32_t number = uint32_t(parse_i32(text));
  // A refused value leaves *value untouched, so the caller can keep what it had.
  if (number < rule.low || number > rule.high) return false;
  *value = number;
  return true;
}

uint32_t link_port_baud(uint32_t baud, uint32_t maxrate) {
  uint32_t divisor = maxrate / 100;
  // A maxrate below 100 would divide by zero, so the baud rate passes through unscaled.
  if (divisor == 0) return baud;
  // Multiplying first keeps the precision: 9600 at a maxrate of 500000 gives 11059200 / 5000 =
  // 2211, the fraction dropped. The largest table rate, 500000, gives 576000000, which fits in 32
  // bits.
  return uint32_t(baud * 1152u / divisor);
}
