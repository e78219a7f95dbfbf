// The Rich Edit 2.0 control (riched20.dll): window class, messages and records.
#pragma once

#include <windows.h>

#define RICHEDIT_CLASSW u"RichEdit20W"
#define RICHEDIT_CLASS RICHEDIT_CLASSW

#ifndef LF_FACESIZE
#define LF_FACESIZE 32
#endif

// ---- Edit-control messages and styles a rich edit control shares ------------------------------
// (the window-system header declares them too; only those it lacks are defined here)
#ifndef EM_GETSEL
#define EM_GETSEL 0x00B0
#endif
#ifndef EM_SETSEL
#define EM_SETSEL 0x00B1
#endif
#ifndef EM_SCROLL
#define EM_SCROLL 0x00B5
#endif
#ifndef EM_LINESCROLL
#define EM_LINESCROLL 0x00B6
#endif
#ifndef EM_SCROLLCARET
#define EM_SCROLLCARET 0x00B7
#endif
#ifndef EM_GETMODIFY
#define EM_GETMODIFY 0x00B8
#endif
#ifndef EM_SETMODIFY
#define EM_SETMODIFY 0x00B9
#endif
#ifndef EM_GETLINECOUNT
#define EM_GETLINECOUNT 0x00BA
#endif
#ifndef EM_LINEINDEX
#define EM_LINEINDEX 0x00BB
#endif
#ifndef EM_LINELENGTH
#define EM_LINELENGTH 0x00C1
#endif
#ifndef EM_REPLACESEL
#define EM_REPLACESEL 0x00C2
#endif
#ifndef EM_LIMITTEXT
#define EM_LIMITTEXT 0x00C5
#endif
#ifndef EM_CANUNDO
#define EM_CANUNDO 0x00C6
#endif
#ifndef EM_UNDO
#define EM_UNDO 0x00C7
#endif
#ifndef EM_LINEFROMCHAR
#define EM_LINEFROMCHAR 0x00C9
#endif
#ifndef EM_EMPTYUNDOBUFFER
#define EM_EMPTYUNDOBUFFER 0x00CD
#endif
#ifndef EM_GETFIRSTVISIBLELINE
#define EM_GETFIRSTVISIBLELINE 0x00CE
#endif
#ifndef EM_SETREADONLY
#define EM_SETREADONLY 0x00CF
#endif
#ifndef EM_GETLIMITTEXT
#define EM_GETLIMITTEXT 0x00D5
#endif
#ifndef EM_POSFROMCHAR
#define EM_POSFROMCHAR 0x00D6
#endif
#ifndef EM_CHARFROMPOS
#define EM_CHARFROMPOS 0x00D7
#endif

#ifndef ES_LEFT
#define ES_LEFT 0x0000L
#endif
#ifndef ES_CENTER
#define ES_CENTER 0x0001L
#endif
#ifndef ES_RIGHT
#define ES_RIGHT 0x0002L
#endif
#ifndef ES_MULTILINE
#define ES_MULTILINE 0x0004L
#endif
#ifndef ES_AUTOVSCROLL
#define ES_AUTOVSCROLL 0x0040L
#endif
#ifndef ES_AUTOHSCROLL
#define ES_AUTOHSCROLL 0x0080L
#endif
#ifndef ES_NOHIDESEL
#define ES_NOHIDESEL 0x0100L
#endif
#ifndef ES_READONLY
#define ES_READONLY 0x0800L
#endif
#ifndef ES_WANTRETURN
#define ES_WANTRETURN 0x1000L
#endif
// Rich edit styles of its own.
#define ES_SAVESEL 0x00008000L
#define ES_SUNKEN 0x00004000L
#define ES_DISABLENOSCROLL 0x00002000L
#define ES_SELECTIONBAR 0x01000000L
#define ES_NOOLEDRAGDROP 0x00000008L

// ---- Rich edit messages -----------------------------------------------------------------------
#define EM_CANPASTE 0x0432
#define EM_EXGETSEL 0x0434        // lParam: CHARRANGE* that receives the selection
#define EM_EXLIMITTEXT 0x0435     // lParam: the limit (0: 64K characters)
#define EM_EXLINEFROMCHAR 0x0436  // lParam: a character index; returns its line
#define EM_EXSETSEL 0x0437        // lParam: CHARRANGE*; returns the selection's end as set
#define EM_FINDTEXT 0x0438
#define EM_GETCHARFORMAT 0x043A  // wParam: SCF_*, lParam: CHARFORMATW*; returns dwMask
#define EM_GETEVENTMASK 0x043B
#define EM_GETPARAFORMAT 0x043D
#define EM_GETSELTEXT 0x043E  // lParam: buffer; returns the characters copied
#define EM_HIDESELECTION 0x043F
#define EM_SETBKGNDCOLOR 0x0443
#define EM_SETCHARFORMAT 0x0444  // wParam: SCF_*, lParam: CHARFORMATW*; nonzero on success
#define EM_SETEVENTMASK 0x0445   // lParam: ENM_*; returns the old mask
#define EM_SETPARAFORMAT 0x0447
#define EM_GETTEXTRANGE 0x044B  // lParam: TEXTRANGEW*; returns the characters copied
#define EM_SETOPTIONS 0x044D
#define EM_GETOPTIONS 0x044E
#define EM_GETTEXTLENGTHEX 0x045F  // wParam: GETTEXTLENGTHEX*

// EM_SETCHARFORMAT / EM_GETCHARFORMAT targets.
#define SCF_DEFAULT 0x0000    // the default format
#define SCF_SELECTION 0x0001  // the selection, or the insertion point when nothing is selected
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

// CHARFORMATW.dwMask: which members are valid.
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_SIZE 0x80000000
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFM_EFFECTS \
    (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK)
#define CFM_ALL (CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET)

// CHARFORMATW.dwEffects.
#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
#define CFE_AUTOCOLOR 0x40000000  // the text takes the window-text colour; crTextColor unused

// EM_SETEVENTMASK bits.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_SELCHANGE 0x00080000

// GETTEXTLENGTHEX.flags.
#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

typedef struct _charrange {
    LONG cpMin;  // first character; -1 with cpMax -1: no selection, caret at the end
    LONG cpMax;  // character after the last; -1: the end of all text
} CHARRANGE;

typedef struct _textrangew {
    CHARRANGE chrg;
    LPWSTR lpstrText;  // must hold the range and a terminating zero
} TEXTRANGEW;
typedef TEXTRANGEW TEXTRANGE;

typedef struct _charformatw {
    UINT cbSize;  // sizeof(CHARFORMATW) or sizeof(CHARFORMAT2W)
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;  // twips
    LONG yOffset;  // twips; positive: superscript
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    WCHAR szFaceName[LF_FACESIZE];
} CHARFORMATW;
typedef CHARFORMATW CHARFORMAT;

typedef struct _charformat2w {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    WCHAR szFaceName[LF_FACESIZE];
    WORD wWeight;
    SHORT sSpacing;
    COLORREF crBackColor;
    DWORD lcid;
    DWORD dwReserved;
    SHORT sStyle;
    WORD wKerning;
    BYTE bUnderlineType;
    BYTE bAnimation;
    BYTE bRevAuthor;
    BYTE bReserved1;
} CHARFORMAT2W;
typedef CHARFORMAT2W CHARFORMAT2;

typedef struct _gettextlengthex {
    DWORD flags;
    UINT codepage;
} GETTEXTLENGTHEX;

static_assert(sizeof(CHARRANGE) == 8, "CHARRANGE has the platform's size");
static_assert(sizeof(CHARFORMATW) == 92, "CHARFORMATW has the platform's size");
static_assert(sizeof(CHARFORMAT2W) == 116, "CHARFORMAT2W has the platform's size");
static_assert(sizeof(TEXTRANGEW) == 16, "TEXTRANGEW has the platform's size");
