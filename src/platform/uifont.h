#pragma once

#include <QString>

// The client's texts are Chinese. The window's font is the system's sans-serif for Simplified
// Chinese (as the font configuration chooses it for "zh-cn"), whatever language the desktop's
// locale names: a Latin default font would make every Chinese text look its glyphs up in a fallback
// font, chosen by sorting all installed fonts, and mix two faces in one line.
class UiFont
{
public:
    // The family the font configuration picks for sans-serif Simplified Chinese; empty when no
    // installed font covers Chinese.
    static QString chineseSansFamily();
    // Makes that family the application's font (size and style kept); without one nothing changes.
    // Returns whether the font was set. Needs the application object.
    static bool applyToApplication();
};
