// The common controls library (comctl32.dll): its initialisation and the progress bar.
#pragma once

#include <windows.h>

// ---- Initialisation ---------------------------------------------------------------------------
typedef struct tagINITCOMMONCONTROLSEX {
    DWORD dwSize;  // sizeof(INITCOMMONCONTROLSEX)
    DWORD dwICC;   // ICC_* bits: the classes to register
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8, "INITCOMMONCONTROLSEX has the platform's size");

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

// Registers the window classes that dwICC asks for, for the calling process. FALSE (and
// ERROR_INVALID_PARAMETER) when the structure is missing or its dwSize is not 8.
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
// Registers the classes of ICC_WIN95_CLASSES.

// ---- Messages shared by the common controls ---------------------------------------------------
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)

#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

// ---- Progress bar -----------------------------------------------------------------------------
#define PROGRESS_CLASSW u"msctls_progress32"
#define PROGRESS_CLASS PROGRESS_CLASSW

#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBS_MARQUEE 0x08
#define PBS_SMOOTHREVERSE 0x10

#define PBM_SETRANGE 0x0401            // lParam: MAKELPARAM(min, max); returns the old range
#define PBM_SETPOS 0x0402              // wParam: the position; returns the old position
#define PBM_DELTAPOS 0x0403            // wParam: the increment; returns the old position
#define PBM_SETSTEP 0x0404             // wParam: the step; returns the old step
#define PBM_STEPIT 0x0405              // returns the old position
#define PBM_SETRANGE32 0x0406          // wParam: min, lParam: max; returns the old range
#define PBM_GETRANGE 0x0407            // wParam: TRUE low/FALSE high, lParam: PBRANGE* or NULL
#define PBM_GETPOS 0x0408              // returns the position
#define PBM_SETBARCOLOR 0x0409         // lParam: COLORREF; returns the old colour
#define PBM_SETMARQUEE 0x040A          // wParam: on, lParam: interval
#define PBM_GETSTEP 0x040D             // returns the step
#define PBM_GETBKCOLOR 0x040E          // returns the background colour
#define PBM_GETBARCOLOR 0x040F         // returns the bar colour
#define PBM_SETSTATE 0x0410            // wParam: PBST_*; returns the old state
#define PBM_GETSTATE 0x0411            // returns the state
#define PBM_SETBKCOLOR CCM_SETBKCOLOR  // lParam: COLORREF; returns the old colour

#define PBST_NORMAL 0x0001
#define PBST_ERROR 0x0002
#define PBST_PAUSED 0x0003

typedef struct {
    int iLow;
    int iHigh;
} PBRANGE, *PPBRANGE;
