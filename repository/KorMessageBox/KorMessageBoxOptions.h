// The optional parameter record of KorMessageBox. A call without one behaves
// as with a default-constructed record: every number 0, every text empty, no
// modules (the program's own resources), no colours, no report callback.
#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "repository/KorMessageBox/ButtonTexts.h"

namespace nsKORRepository {

class ResourceModule;

// Called by the Report button with the box's message and the options'
// report data; the box stays open.
using KorMessageBoxReport = std::function<void(const QString& message, uintptr_t report_data)>;

struct KorMessageBoxOptions {
  // Topic of the Help button; 0 opens the help file's keyword search.
  int help_context = 0;
  // Seconds until the default button is pressed; 0 none. 1000 and more
  // count as 10.
  int time_out = 0;
  // Seconds during which the buttons are disabled; 0 none. 1000 and more
  // count as 10.
  int disabled_period = 0;
  // Screen position of the box's top-left corner; both 0: centred.
  int x = 0;
  int y = 0;
  // KMB_OPT_RIGHT_BUTTONS, KMB_OPT_MODERN, KMB_OPT_NARROW.
  int options = 0;
  // Where string resources and the caller's icon are looked up; null: the
  // program's own table.
  const ResourceModule* string_module = nullptr;
  const ResourceModule* icon_module = nullptr;
  // The caller's icon: by number (low 16 bits; 0: by name), else by name
  // (empty: the system icon of the type flags).
  int icon_number = 0;
  QString icon_name;
  // Captions of up to four caller-defined buttons, separated by line feeds:
  // the string resource first, else the text.
  int custom_buttons_string = 0;
  QString custom_buttons;
  // The Report button's caption: the string resource first, else the text
  // (at most 99 characters), else "Re&port".
  int report_caption_string = 0;
  QString report_caption;
  // The call site, for remembered answers: settings of the organisation
  // `company_key` (may be empty), value named after `module_name` (at most
  // 490 characters) and `line`. An empty module name remembers nothing.
  QString company_key;
  QString module_name;
  int line = 0;
  uintptr_t report_data = 0;
  // Its presence adds the Report button.
  KorMessageBoxReport report_callback;
  // Colours of the message text and of the message band; invalid: none.
  QColor text_colour;
  QColor background_colour;
  // With use_custom_texts, each non-empty entry (at most 99 characters)
  // replaces the button text table's entry of the same index.
  bool use_custom_texts = false;
  ButtonTextList custom_texts;
};

}  // namespace nsKORRepository
