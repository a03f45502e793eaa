#pragma once

#include <QFont>
#include <string>

class CMessageView;

// The message font as the settings keep it: the items of a logical font description, in the
// section "MessageFont". Heights and widths are in pixels; a negative height is the character
// height (what the font chooser yields), a positive one the cell height, 0 the default size.
struct CLogicalFont {
    int height = 10;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;  // 0: normal; else 1 to 1000 (400 normal, 700 bold)
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    std::string faceName = "Courier";
};

// The 14 keys of "MessageFont", each with its default when missing. Writes nothing.
CLogicalFont ReadMessageFontSettings();
// Writes all 14 keys. False when the settings file cannot be written (it is then unchanged).
[[nodiscard]] bool WriteMessageFontSettings(const CLogicalFont& font);

// The Qt font for a description and back. Items Qt cannot show (escapement, orientation,
// clip precision, character set) are not carried over; a font made from a description gives
// the same height, width, weight, style, output precision, quality, pitch, family and face.
QFont FontFromLogical(const CLogicalFont& logical);
CLogicalFont LogicalFromFont(const QFont& font);

// "Select Message Font": the font chooser without effects and without the current font
// preselected. On OK the font goes to both editors of `view` and into the settings; Cancel
// changes nothing. Re-applies the tool-tip setting afterwards.
void SelectMessageFont(CMessageView* view);
