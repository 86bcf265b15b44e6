/*
 * Turns one call into a finished box description, shows it and returns the answer. Two paths leave
 * early: a stop or warning type with MB_SYSTEMMODAL goes to the desktop's own box, and a
 * remembered answer is returned with nothing shown. Otherwise a BoxContent collects texts,
 * buttons, font and icon, a LayoutInput carries their measurements to LayOutMessageBox, and the
 * layout settles the colours. The content then moves into a MessageBoxTemplate, whose Display
 * gives the result.
 */
#include "repository/KorMessageBox/KorMessageBox.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "repository/KorMessageBox/BoxMetrics.h"
#include "repository/KorMessageBox/ButtonSets.h"
#include "repository/KorMessageBox/MessageBoxLayout.h"
#include "repository/KorMessageBox/MessageBoxTemplate.h"
#include "repository/KorMessageBox/RememberedAnswers.h"
#include "repository/KorMessageBox/SystemMessageBox.h"

namespace nsKORRepository {

namespace {

constexpr int kMaxTextChars = 65535;
constexpr int kMaxCaptionChars = 1023;

// Time-outs and disabled periods of 1000 seconds and more count as 10.
int LimitedSeconds(int seconds) { return seconds >= 1000 ? 10 : seconds; }

// The caller's icon by number, else by name, else the system icon of the
// type's icon bits.
QIcon BoxIcon(uint32_t type, const KorMessageBoxOptions& options) {
  const ResourceModule& icons = ModuleOrProgram(options.icon_module);
  // Only the low 16 bits count: 0x10005 looks up icon 5, while 0x10000 gives 0 and goes on to the
  // name. A number that finds no icon falls through as well.
  if (const int number = options.icon_number & 0xFFFF; number != 0) {
    if (QIcon icon = icons.Icon(number); !icon.isNull()) return icon;
  }
  if (!options.icon_name.isEmpty()) {
    if (QIcon icon = icons.Icon(options.icon_name); !icon.isNull()) return icon;
  }
  return SystemIcon(type);
}

}  // namespace

int KorMessageBox(QWidget* owner, const ResourceText& message, const ResourceText& caption, uint32_t type,
                  const KorMessageBoxOptions* options_given) {
  // Without a widget application there is no dialog to show.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
  if (!owner) owner = QApplication::activeWindow();
  const KorMessageBoxOptions defaults;
  const KorMessageBoxOptions& options = options_given ? *options_given : defaults;
  const ResourceModule& strings = ModuleOrProgram(options.string_module);

  // Bit 4 marks the stop and warning icons (0x10, 0x30, ...).
  if ((type & 0x10) && (type & MB_SYSTEMMODAL))
    return SystemMessageBox(owner, message.Resolve(strings, kMaxTextChars), caption.Resolve(strings, kMaxCaptionChars),
                            type);

  BoxContent content;
  content.message = message.Resolve(strings, kMaxTextChars);
  content.caption = caption.is_none() ? QStringLiteral("Error") : caption.Resolve(strings, kMaxCaptionChars);
  content.type = type;
  content.check_bit = CheckBoxKindOf(type).bit;
  // Any check-box bit in the stored value counts, not just the one asked for now: 0x01000006 also
  // answers a call with KMB_CHECK_SHOW.
  if (content.check_bit && !options.module_name.isEmpty()) {
    const uint32_t answer = ReadRememberedAnswer(options.company_key, options.module_name, options.line);
    if (answer & KMB_CHECK_MASK) return static_cast<int>(answer);
  }
  // The limits and the added option bit go into this copy; the caller's record stays unchanged.
  content.options = options;
  content.options.time_out = LimitedSeconds(options.time_out);
  content.options.disabled_period = LimitedSeconds(options.disabled_period);
  // The modern look is what every desktop we run on gets.
  content.options.options |= KMB_OPT_MODERN;

  content.texts = ButtonTexts(type, options);
  content.custom_captions = CustomButtonCaptions(options);
  // Caller-defined captions replace the type's set, so its Cancel and OK-only flags are not taken
  // over either.
  if (content.custom_captions.isEmpty()) {
    const ButtonSet set = ButtonSetOf(type);
    content.has_cancel = set.has_cancel;
    content.ok_only = set.ok_only;
  }
  // The same font goes to the box and to the measurements below, so the layout fits the text as
  // drawn.
  content.font = MessageFont();
  content.icon = BoxIcon(type, options);
  content.icon_size = MessageIconSize();

  LayoutInput input;
  input.units = SystemDialogBaseUnits();
  input.screen_width = ScreenWidth(owner);
  input.max_box_height = MaxBoxHeight(owner);
  input.type = type;
  input.options = content.options.options;
  input.time_out = content.options.time_out > 0;
  input.background_colour = options.background_colour.isValid();
  input.has_icon = !content.icon.isNull();
  input.icon_size = content.icon_size;
  // The wrap width is worked out from the input as filled so far, so the fields above must be set
  // first.
  input.message_size = WrappedTextSize(content.font, content.message, MessageWrapWidth(input));
  input.line_height = LineHeight(content.font);
  for (int i = 0; i < kButtonTextCount; ++i) input.text_widths[i] = TextWidth(content.font, content.texts[i]);
  for (const QString& c : content.custom_captions) input.custom_widths.push_back(TextWidth(content.font, c));
  input.report = static_cast<bool>(options.report_callback);
  content.layout = LayOutMessageBox(input);

  // The caller's text colour counts on the band only.
  const QPalette palette = QApplication::palette();
  content.band_colour = options.background_colour.isValid() ? options.background_colour : palette.color(QPalette::Base);
  if (!content.layout.band)
    content.text_colour = palette.color(QPalette::WindowText);
  else
    content.text_colour = options.text_colour.isValid() ? options.text_colour : palette.color(QPalette::Text);

  // Comes after the early returns, so a remembered answer makes no sound.
  if (!(type & KMB_SILENT)) QApplication::beep();

  // Content is moved from here and must not be read afterwards.
  MessageBoxTemplate box(std::move(content));
  return box.Display(owner);
}

}  // namespace nsKORRepository
