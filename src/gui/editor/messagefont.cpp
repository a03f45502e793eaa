/*
 * Converts the message font between three forms: the stored settings, a CLogicalFont with numeric
 * items, and a QFont. A font chosen in the dialog is turned into a CLogicalFont, and that one
 * description is both converted back for the editors and written to the settings. The two
 * conversions mirror each other, so a change to one mapping usually needs its counterpart changed
 * too. Width is the item that depends on the others, because it is measured against the natural
 * width of the otherwise finished font.
 */
#include "editor/messagefont.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <algorithm>
#include <cmath>

#include "common/latin1.h"
#include "common/tooltipsetting.h"
#include "editor/messageview.h"
#include "settings/settingsaccess.h"

namespace {

// Values of the logical font description.
constexpr int kFixedPitch = 1;
constexpr int kVariablePitch = 2;
// The family values use the high four bits and the pitch the low two, so both fit in
// pitchAndFamily: fixed pitch with the modern family is 0x30 | 1 = 0x31.
constexpr int kFamilyRoman = 0x10;
constexpr int kFamilySwiss = 0x20;
constexpr int kFamilyModern = 0x30;
constexpr int kFamilyScript = 0x40;
constexpr int kFamilyDecorative = 0x50;
constexpr int kOutDevicePrecision = 5;
constexpr int kOutRasterPrecision = 6;
constexpr int kOutTrueTypeOnlyPrecision = 7;
constexpr int kOutOutlinePrecision = 8;
constexpr int kNonAntialiasedQuality = 3;
constexpr int kAntialiasedQuality = 4;
constexpr int kClearTypeQuality = 5;

// The width of the font at its natural proportions, the measure the width item scales.
int NaturalAverageWidth(QFont font)
{
    // The font is a copy, so dropping the stretch here does not affect the caller's. Measuring
    // with the stretch left in would scale the width twice.
    font.setStretch(QFont::AnyStretch);
    return QFontMetrics(font).averageCharWidth();
}

QFont::StyleHint HintForFamily(int family)
{
    // The mask drops the pitch bits, so 0x31 and 0x32 both give TypeWriter.
    switch (family & 0xF0) {
    case kFamilyRoman: return QFont::Serif;
    case kFamilySwiss: return QFont::SansSerif;
    case kFamilyModern: return QFont::TypeWriter;
    case kFamilyScript: return QFont::Cursive;
    case kFamilyDecorative: return QFont::Decorative;
    default: return QFont::AnyStyle;
    }
}

int FamilyForHint(QFont::StyleHint hint)
{
    switch (hint) {
    case QFont::Serif: return kFamilyRoman;
    case QFont::SansSerif: return kFamilySwiss;
    case QFont::TypeWriter: return kFamilyModern;
    case QFont::Cursive: return kFamilyScript;
    case QFont::Decorative: return kFamilyDecorative;
    // Hints without a counterpart give 0, which HintForFamily maps back to AnyStyle.
    default: return 0;
    }
}

}  // namespace

CLogicalFont ReadMessageFontSettings()
{
    CLogicalFont font;
    font.height = ReadInt(settings::kFontHeight);
    font.width = ReadInt(settings::kFontWidth);
    font.escapement = ReadInt(settings::kFontEscapement);
    font.orientation = ReadInt(settings::kFontOrientation);
    font.weight = ReadInt(settings::kFontWeight);
    font.italic = ReadInt(settings::kFontItalic);
    font.underline = ReadInt(settings::kFontUnderline);
    font.strikeOut = ReadInt(settings::kFontStrikeOut);
    font.charSet = ReadInt(settings::kFontCharSet);
    font.outPrecision = ReadInt(settings::kFontOutPrecision);
    font.clipPrecision = ReadInt(settings::kFontClipPrecision);
    font.quality = ReadInt(settings::kFontQuality);
    font.pitchAndFamily = ReadInt(settings::kFontPitchAndFamily);
    font.faceName = ReadString(settings::kFontFaceName);
    return font;
}

bool WriteMessageFontSettings(const CLogicalFont& font)
{
    bool written = WriteInt(settings::kFontHeight, font.height);
    // The write stands left of && so that it still runs after an earlier one has failed; the other
    // order would skip the remaining keys.
    written = WriteInt(settings::kFontWidth, font.width) && written;
    written = WriteInt(settings::kFontEscapement, font.escapement) && written;
    written = WriteInt(settings::kFontOrientation, font.orientation) && written;
    written = WriteInt(settings::kFontWeight, font.weight) && written;
    written = WriteInt(settings::kFontItalic, font.italic) && written;
    written = WriteInt(settings::kFontUnderline, font.underline) && written;
    written = WriteInt(settings::kFontStrikeOut, font.strikeOut) && written;
    written = WriteInt(settings::kFontCharSet, font.charSet) && written;
    written = WriteInt(settings::kFontOutPrecision, font.outPrecision) && written;
    written = WriteInt(settings::kFontClipPrecision, font.clipPrecision) && written;
    written = WriteInt(settings::kFontQuality, font.quality) && written;
    written = WriteInt(settings::kFontPitchAndFamily, font.pitchAndFamily) && written;
    written = WriteString(settings::kFontFaceName, font.faceName) && written;
    return written;
}

QFont FontFromLogical(const CLogicalFont& logical)
{
    QFont font(FromBytes(logical.faceName));
    // Both signs are taken as the pixel height: Qt sizes a font by its em height, which is
    // what a negative height means and close to what a positive cell height gives.
    if (logical.height != 0)
        font.setPixelSize(std::abs(logical.height));
    // Zero and negative weights mean normal. The clamp keeps larger values within Qt's range, so
    // 1200 becomes 1000.
    if (logical.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(logical.weight, 1, 1000)));
    else
        font.setWeight(QFont::Normal);
    font.setItalic(logical.italic != 0);
    font.setUnderline(logical.underline != 0);
    font.setStrikeOut(logical.strikeOut != 0);

    // Collected as an int because precision and quality each add a flag, and setStyleHint below
    // takes the combined value. Precision 8 with quality 3 gives PreferOutline | NoAntialias.
    int strategy = QFont::PreferDefault;
    switch (logical.outPrecision) {
    case kOutDevicePrecision: strategy |= QFont::PreferDevice; break;
    case kOutRasterPrecision: strategy |= QFont::PreferBitmap; break;
    case kOutTrueTypeOnlyPrecision:
    case kOutOutlinePrecision: strategy |= QFont::PreferOutline; break;
    default: break;
    }
    if (logical.quality == kNonAntialiasedQuality)
        strategy |= QFont::NoAntialias;
    else if (logical.quality == kAntialiasedQuality || logical.quality == kClearTypeQuality)
        strategy |= QFont::PreferAntialias;
    font.setStyleHint(HintForFamily(logical.pitchAndFamily), static_cast<QFont::StyleStrategy>(strategy));
    if ((logical.pitchAndFamily & 0x03) == kFixedPitch)
        font.setFixedPitch(true);

    // This has to come last, since the natural width depends on the face, size, weight and hints
    // set above. Stretch is a percentage: width 10 over a natural width of 8 gives 125. Width 0
    // keeps the natural proportions, and the check on natural prevents a division by zero.
    if (logical.width > 0) {
        const int natural = NaturalAverageWidth(font);
        if (natural > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * logical.width / natural)), 1, 4000));
    }
    return font;
}

CLogicalFont LogicalFromFont(const QFont& font)
{
    // Escapement, orientation, character set and clip precision are not filled in below and keep
    // their default of 0, so saving the result resets those stored items.
    CLogicalFont logical;
    logical.faceName = ToBytes(font.family());
    // pixelSize() is -1 for a font sized in points; QFontInfo then supplies the pixel size of the
    // font actually used. Either way the height is stored negative, as a character height: 16
    // pixels become -16.
    if (font.pixelSize() > 0) {
        logical.height = -font.pixelSize();
    } else {
        const QFontInfo info(font);
        logical.height = -info.pixelSize();
    }
    logical.weight = font.weight();
    logical.italic = font.italic() ? 1 : 0;
    logical.underline = font.underline() ? 1 : 0;
    logical.strikeOut = font.strikeOut() ? 1 : 0;

    const int strategy = font.styleStrategy();
    // Only one precision can be stored, so the first matching flag wins; with none of them set it
    // stays 0.
    if (strategy & QFont::PreferDevice)
        logical.outPrecision = kOutDevicePrecision;
    else if (strategy & QFont::PreferBitmap)
        logical.outPrecision = kOutRasterPrecision;
    else if (strategy & QFont::PreferOutline)
        logical.outPrecision = kOutOutlinePrecision;
    if (strategy & QFont::NoAntialias)
        logical.quality = kNonAntialiasedQuality;
    else if (strategy & QFont::PreferAntialias)
        logical.quality = kAntialiasedQuality;

    // A font may be fixed pitch without the flag having been requested, so the matched font is
    // asked as well.
    const int pitch = font.fixedPitch() ? kFixedPitch : (QFontInfo(font).fixedPitch() ? kFixedPitch : kVariablePitch);
    logical.pitchAndFamily = pitch | FamilyForHint(font.styleHint());

    // Reverses the width step of FontFromLogical: a stretch of 125 on a natural width of 8 gives
    // 10. An unstretched font keeps width 0.
    const int stretch = font.stretch();
    if (stretch != QFont::AnyStretch && stretch != QFont::Unstretched)
        logical.width = static_cast<int>(std::lround(NaturalAverageWidth(font) * stretch / 100.0));
    return logical;
}

void SelectMessageFont(CMessageView* view)
{
    // The current font is deliberately not preselected; the chooser opens on its default.
    QFontDialog dialog(view);
    dialog.setWindowTitle(QFontDialog::tr("Select Font"));
    // The editors show plain text: underline and strike-out are not offered.
    const QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>();
    // The effects group is recognised by the check boxes it contains, and it must be hidden before
    // exec() shows the dialog.
    for (QGroupBox* group : groups) {
        if (!group->findChildren<QCheckBox*>().isEmpty())
            group->hide();
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Runs before the result is checked, so that it happens after Cancel too.
    ApplyToolTipSetting();
    if (!accepted)
        return;

    QFont chosen = dialog.selectedFont();
    chosen.setUnderline(false);
    chosen.setStrikeOut(false);
    // The editors get the font rebuilt from the description, the same conversion a new pane
    // applies to the stored settings, rather than the chooser's own font. They keep it even if the
    // settings cannot be written.
    CLogicalFont logical = LogicalFromFont(chosen);
    view->ApplyMessageFont(FontFromLogical(logical));
    (void)WriteMessageFontSettings(logical);
}
