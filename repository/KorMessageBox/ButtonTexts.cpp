/*
 * Builds the captions of one box in layers, each overwriting the one before: defaults, then the
 * report caption, then either custom texts or string resources. Table and result list share the
 * indexes of ButtonTextIndex, so a single loop counter serves both. The report entry is settled on
 * its own and left out of the last layer.
 */
#include "repository/KorMessageBox/ButtonTexts.h"

#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/KorMessageBox/KorMessageBoxOptions.h"
#include "repository/ResourceModule.h"

namespace nsKORRepository {

// The order must match ButtonTextIndex: kTextOk is 11 and has to find 9001, "OK", here.
const std::array<ButtonTextEntry, kButtonTextCount> kButtonTextTable = {{
    {9005, "&Abort"},
    {9002, "Cancel"},
    {9009, "&Continue"},
    {9010, "Don't ask me again"},
    {9011, "Don't tell me again"},
    {9012, "Don't show again"},
    {9006, "&Help"},
    {9003, "&Ignore"},
    {9017, "I&gnore All"},
    {9008, "&No"},
    {9014, "N&o to All"},
    {9001, "OK"},
    {9016, "Re&port"},
    {9004, "&Retry"},
    {9018, "&Skip"},
    {9019, "S&kip All"},
    {9015, "&Try Again"},
    {9007, "&Yes"},
    {9013, "Y&es to All"},
}};

ButtonTextList ButtonTexts(uint32_t type, const KorMessageBoxOptions& options) {
  const ResourceModule& strings = ModuleOrProgram(options.string_module);
  ButtonTextList texts;
  for (int i = 0; i < kButtonTextCount; ++i) texts[i] = QString::fromLatin1(kButtonTextTable[i].default_text);

  const auto caption = options.report_caption_string != 0
                           ? strings.String(options.report_caption_string, kButtonTextMaxChars)
                           : std::nullopt;
  if (caption)
    texts[kTextReport] = *caption;
  else if (!options.report_caption.isEmpty())
    texts[kTextReport] = options.report_caption.left(kButtonTextMaxChars);

  // Custom texts shut out the string resources: an empty custom entry keeps the default text, even
  // if the module has a string for it.
  if (options.use_custom_texts) {
    for (int i = 0; i < kButtonTextCount; ++i) {
      // The report caption has been set above and is never empty.
      if (i != kTextReport && !options.custom_texts[i].isEmpty())
        texts[i] = options.custom_texts[i].left(kButtonTextMaxChars);
    }
  } else if (!(type & KMB_NO_STRING_RESOURCES)) {
    for (int i = 0; i < kButtonTextCount; ++i) {
      if (i == kTextReport) continue;
      // A string the module lacks leaves the default in place.
      if (const auto text = strings.String(kButtonTextTable[i].string_number, kButtonTextMaxChars)) texts[i] = *text;
    }
  }
  return texts;
}

}  // namespace nsKORRepository
