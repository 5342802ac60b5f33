/*
 * Both parsers match the whole text against a regular expression and hand its whole and decimal
 * digits to one helper that turns them into cents.
 */
#include "amounttext.h"

#include <QRegularExpression>

namespace AmountText {

namespace {
std::optional<qint64> cents(const QString &whole, const QString &fraction)
{
    bool ok = false;
    const qint64 units = whole.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The decimals are padded and cut to two, which floors them: "5" gives 50, an empty fraction
    // gives 0, and "100.005" gives 10000 cents.
    const QString two = (fraction + QStringLiteral("00")).left(2);
    return units * 100 + two.toLongLong();
}
} // namespace

std::optional<qint64> typedCents(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,8})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return cents(m.captured(1), m.captured(2));
}

std::optional<qint64> flooredCents(const QString &text)
{
    // Up to 15 whole digits keep the cents inside 64 bits.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,15})(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return cents(m.captured(1), m.captured(2));
}

} // namespace AmountText
