#include "repository/KorMessageBox/ButtonSets.h"

#include "repository/KorMessageBox/ButtonTexts.h"
#include "repository/KorMessageBox/KorMessageBoxFlags.h"
#include "repository/KorMessageBox/KorMessageBoxOptions.h"
#include "repository/ResourceModule.h"

namespace nsKORRepository {

ButtonSet ButtonSetOf(uint32_t type) {
  const SetButton ok{IDOK, kTextOk};
  const SetButton cancel{IDCANCEL, kTextCancel};
  ButtonSet set;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      set.buttons = {ok};
      set.ok_only = true;
      break;
    case MB_OKCANCEL:
      set.buttons = {ok, cancel};
      set.has_cancel = true;
      break;
    case MB_ABORTRETRYIGNORE:
      set.buttons = {{IDABORT, kTextAbort}, {IDRETRY, kTextRetry}, {IDIGNORE, kTextIgnore}};
      break;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      set.buttons.push_back({IDYES, kTextYes});
      if (type & KMB_YES_ALL) set.buttons.push_back({KMB_ID_YES_ALL, kTextYesAll});
      set.buttons.push_back({IDNO, kTextNo});
      if (type & KMB_NO_ALL) set.buttons.push_back({KMB_ID_NO_ALL, kTextNoAll});
      if ((type & MB_TYPEMASK) == MB_YESNOCANCEL) {
        set.buttons.push_back(cancel);
        set.has_cancel = true;
      }
      break;
    case MB_RETRYCANCEL:
      set.buttons = {{IDRETRY, kTextRetry}, cancel};
      set.has_cancel = true;
      break;
    case MB_CANCELTRYCONTINUE:
      set.buttons = {cancel, {IDTRYAGAIN, kTextTryAgain}, {IDCONTINUE, kTextContinue}};
      set.has_cancel = true;
      break;
    case KMB_SET_CONTINUE_ABORT: set.buttons = {{IDCONTINUE, kTextContinue}, {IDABORT, kTextAbort}}; break;
    case KMB_SET_SKIP_SKIPALL_CANCEL:
      set.buttons = {{KMB_ID_SKIP, kTextSkip}, {KMB_ID_SKIP_ALL, kTextSkipAll}, cancel};
      set.has_cancel = true;
      break;
    case KMB_SET_IGNORE_IGNOREALL_CANCEL:
      set.buttons = {{IDIGNORE, kTextIgnore}, {KMB_ID_IGNORE_ALL, kTextIgnoreAll}, cancel};
      set.has_cancel = true;
      break;
    default: set.buttons = {ok}; break;
  }
  return set;
}

int DefaultButtonPosition(uint32_t type, int count) {
  // 0x100 gives 1 + 1 = 2, the second button. 0x500 gives 6, which a row of two cannot hold, so
  // the result is 1.
  const int position = static_cast<int>((type & MB_DEFMASK) >> 8) + 1;
  return position > 6 || position > count ? 1 : position;
}

QStringList CustomButtonCaptions(const KorMessageBoxOptions& options) {
  constexpr int kMaxChars = 259;
  QString text;
  if (options.custom_buttons_string != 0) {
    // A string number that finds nothing leaves `text` empty, and the plain text of the options is
    // then used.
    if (const auto s = ModuleOrProgram(options.string_module).String(options.custom_buttons_string, kMaxChars))
      text = *s;
  }
  if (text.isEmpty()) text = options.custom_buttons.left(kMaxChars);
  // A text of line feeds alone gives an empty list, which KorMessageBox treats as no custom
  // buttons at all.
  QStringList captions = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (captions.size() > kMaxCustomButtons) captions.erase(captions.begin() + kMaxCustomButtons, captions.end());
  return captions;
}

CheckBoxKind CheckBoxKindOf(uint32_t type) {
  // The order of the tests settles which flag wins when several are set.
  if (type & KMB_CHECK_ASK) return {KMB_CHECK_ASK, kTextDontAsk};
  if (type & KMB_CHECK_TELL) return {KMB_CHECK_TELL, kTextDontTell};
  if (type & KMB_CHECK_SHOW) return {KMB_CHECK_SHOW, kTextDontShow};
  // Bit 0 comes with text index -1, so test the bit before using the index on a text list.
  return {};
}

}  // namespace nsKORRepository
