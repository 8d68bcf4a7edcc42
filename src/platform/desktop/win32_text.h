// Text on the desktop in the shape programs call it: fonts by description, the machine's font
// families, and measuring and drawing 8-bit texts read by the machine's code page (GetACP).
#pragma once

#include "platform/desktop/desktop_types.h"

namespace platform::win32 {

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

inline constexpr int LF_FACESIZE = 32;
inline constexpr int LF_FULLFACESIZE = 64;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTA = LOGFONTA*;

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// The callback gets an ENUMLOGFONTEXA and a TEXTMETRICA of each family; returning 0 stops.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType,
                              LPARAM parameter);
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// Character sets.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE GB2312_CHARSET = 134;

inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_SEMIBOLD = 600;

// DrawText formats beyond DT_CENTER, DT_VCENTER and DT_SINGLELINE.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;

// An empty face is the machine's default face; a face the machine lacks maps to the nearest one it
// has. A weight of FW_SEMIBOLD and above draws bold.
HFONT CreateFontIndirectA(const LOGFONTA* font);
// Each family of the machine's fonts once, in name order: all of them for an empty face name,
// else those of that name (without regard to case). DEFAULT_CHARSET takes every family; another
// character set only the families that cover it. Returns the callback's last answer, or 1 when no
// family was listed.
int EnumFontFamiliesExA(HDC context, LPLOGFONTA font, FONTENUMPROCA procedure, LPARAM parameter,
                        DWORD flags);
// The size of one line of text in the selected font, exactly as DrawTextA lays it out.
BOOL GetTextExtentPoint32A(HDC context, LPCSTR text, int count, LPSIZE size);
BOOL GetTextMetricsA(HDC context, TEXTMETRICA* metrics);

}  // namespace platform::win32
