#include "kmrglobal.h"

#include "kmrlayout.h"

namespace {
// The decimal number at the start of a text (blanks, an optional sign, digits with at most one
// point); 0 when the text does not start with one.
double leadingDecimal(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    bool point = false;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++i;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            ++i;
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0.0;
}
} // namespace

bool KmrGlobal::isSystemLowIOS7()
{
    // The desktop and test builds stand for a current system.
    return false;
}

bool KmrGlobal::isSystemLowIOS7(const QString &systemVersion)
{
    return leadingDecimal(systemVersion) - 7.0 < -0.001;
}

QSizeF KmrGlobal::sizeWithString(const QString &text, const QFont &font, const QSizeF &maxSize)
{
    return KmrLayout::sizeWithString(text, font, maxSize);
}
