// The numbers of the extended message box: type flags, results and the
// control numbers of its dialog. The standard values are those of the
// classic message box, so that callers written against it keep working.
#pragma once

#include <cstdint>

namespace nsKORRepository {

// Type flags, bits 0-3: the button set.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t KMB_SET_CONTINUE_ABORT = 0x7;
inline constexpr uint32_t KMB_SET_SKIP_SKIPALL_CANCEL = 0x8;
inline constexpr uint32_t KMB_SET_IGNORE_IGNOREALL_CANCEL = 0x9;
inline constexpr uint32_t MB_TYPEMASK = 0xF;

// Bits 4-7: the icon. 0 is none; any value but the four below gives the
// exclamation icon.
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONERROR;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;

// Bits 8-11: the default button, 0x000 the first to 0x500 the sixth.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFBUTTON4 = 0x300;
inline constexpr uint32_t MB_DEFMASK = 0xF00;

inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_HELP = 0x4000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;

// Bits 24-26: the check box; only the first of them that is set counts. The
// same bit is added to the result when the box is ticked.
inline constexpr uint32_t KMB_CHECK_ASK = 0x01000000;
inline constexpr uint32_t KMB_CHECK_TELL = 0x02000000;
inline constexpr uint32_t KMB_CHECK_SHOW = 0x04000000;
inline constexpr uint32_t KMB_CHECK_MASK = 0x07000000;

inline constexpr uint32_t KMB_YES_ALL = 0x08000000;  // sets 3 and 4 only
inline constexpr uint32_t KMB_NO_ALL = 0x10000000;   // sets 3 and 4 only
inline constexpr uint32_t KMB_NO_STRING_RESOURCES = 0x20000000;
inline constexpr uint32_t KMB_SILENT = 0x40000000;

// Results: the command number of the button pressed, plus the check box's
// bit when it is ticked, plus KMB_TIMED_OUT when the time-out pressed it.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int KMB_ID_SKIP = 14;
inline constexpr int KMB_ID_SKIP_ALL = 15;
inline constexpr int KMB_ID_IGNORE_ALL = 16;
inline constexpr int KMB_ID_YES_ALL = 19;
inline constexpr int KMB_ID_NO_ALL = 20;
inline constexpr int KMB_ID_CUSTOM1 = 23;
inline constexpr int KMB_ID_CUSTOM2 = 24;
inline constexpr int KMB_ID_CUSTOM3 = 25;
inline constexpr int KMB_ID_CUSTOM4 = 26;
inline constexpr uint32_t KMB_TIMED_OUT = 0x80000000u;

// KorMessageBoxOptions::options bits.
inline constexpr int KMB_OPT_RIGHT_BUTTONS = 0x02;
inline constexpr int KMB_OPT_MODERN = 0x04;
inline constexpr int KMB_OPT_NARROW = 0x10;

// Control numbers of the box's dialog. Push buttons carry their result as
// their number (1 to 26).
inline constexpr int KMB_CTRL_HELP = 300;
inline constexpr int KMB_CTRL_REPORT = 301;
inline constexpr int KMB_CTRL_ICON = 1000;
inline constexpr int KMB_CTRL_MESSAGE = 1001;
inline constexpr int KMB_CTRL_CHECK = 5555;
// Escape and the window's Close command reach the box as IDCANCEL; the
// command IDCLOSE is ignored.
inline constexpr int IDCLOSE = 8;

}  // namespace nsKORRepository
