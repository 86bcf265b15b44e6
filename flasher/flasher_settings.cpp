/*
 * Walks a table of rules, each tying a variable name and range to a member of FlasherSettings, and
 * overwrites the defaults with the values that pass.
 */
#include "flasher/flasher_settings.h"

#include <cstdio>
#include <cstdlib>

#include "cardaccess/logger_link.h"
#include "runtime/options.h"

namespace {

struct SettingRule {
  const char* name;
  const char* unit;
  uint32_t minimum;
  uint32_t maximum;
  uint32_t FlasherSettings::*field;
};

constexpr SettingRule kRules[] = {
    {"QX_COM", "", 1, 9, &FlasherSettings::com},
    {"QX_MAXRATE", "Baud", 115200, 500000, &FlasherSettings::maxrate},
    {"QX_BAUDRATE", "Baud", 600, 500000, &FlasherSettings::baudrate},
    {"QX_TSOHSTX", "ms", 100, 30000, &FlasherSettings::tsohstx},
    {"QX_TCMDACK", "ms", 100, 30000, &FlasherSettings::tcmdack},
    {"QX_TCMDRSP", "ms", 500, 30000, &FlasherSettings::tcmdrsp},
    {"QX_TBYTBYT", "ms", 100, 30000, &FlasherSettings::tbytbyt},
};

}  // namespace

// The values are positional, so they must follow the member order of FlasherSettings.
FlasherSettings flasher_default_settings() { return FlasherSettings{1, 115200, 9600, 250, 250, 10000, 250}; }

FlasherSettings flasher_settings_from_environment() {
  FlasherSettings settings = flasher_default_settings();
  for (const SettingRule& rule : kRules) {
    const char* text = std::getenv(rule.name);
    // An unset variable counts as 0, which is below each minimum in kRules, so the default stays;
    // a rule with minimum 0 would break this. A parsed -1 becomes 4294967295 and fails the
    // maximum.
    const uint32_t value = text ? static_cast<uint32_t>(parse_i32(text)) : 0;
    if (value < rule.minimum || value > rule.maximum) continue;
    settings.*rule.field = value;
    std::printf("%s = %lu %s\n", rule.name, static_cast<unsigned long>(value), rule.unit);
  }
  return settings;
}

uint32_t flasher_port_baud(const FlasherSettings& settings) {
  return link_port_baud(settings.baudrate, settings.maxrate);
}
