/*
 * Asks fontconfig which family it would draw sans-serif Simplified Chinese with and, when that
 * family really covers the language, makes it the application's font. chineseSansFamily() does the
 * lookup and frees both fontconfig patterns itself; applyToApplication() only swaps the family on
 * the current application font.
 */
#include "uifont.h"

#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <fontconfig/fontconfig.h>

Q_LOGGING_CATEGORY(lcUiFont, "shop.platform.font")

QString UiFont::chineseSansFamily()
{
    // Without an initialised fontconfig no lookup can run, so the result is empty and the caller
    // keeps the desktop's font.
    if (!FcInit())
        return {};
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    // The configuration's rules and then the default values are applied to the query before
    // matching, as fontconfig expects of a pattern it is asked to match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    // The query is not needed once matched; the match is a separate pattern, freed before
    // returning.
    FcPatternDestroy(pattern);
    if (!match)
        return {};
    QString family;
    FcChar8 *name = nullptr;
    FcLangSet *languages = nullptr;
    // The best match is a fallback of last resort when nothing covers the language: take it only
    // when it does.
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch &&
        FcLangSetHasLang(languages, reinterpret_cast<const FcChar8 *>("zh-cn")) != FcLangDifferentLang)
        family = QString::fromUtf8(reinterpret_cast<const char *>(name));
    FcPatternDestroy(match);
    return family;
}

bool UiFont::applyToApplication()
{
    const QString family = chineseSansFamily();
    if (family.isEmpty()) {
        qCInfo(lcUiFont) << "no font for Chinese found; the desktop's default font is kept";
        return false;
    }
    QFont font = QGuiApplication::font();
    // Only the family list changes; the current font's point size, weight and style stay.
    font.setFamilies({family});
    QGuiApplication::setFont(font);
    qCDebug(lcUiFont).noquote() << "window font:" << family;
    return true;
}
