/*
 * Builds and parses the "key=\"value\"" text of a wallet order. A table links each text key to its
 * Order member, and both directions walk that table. Its order fixes where each pair appears in
 * the text, and a key's presence in it decides whether a parsed pair fills a field or becomes an
 * extra parameter. Parsing turns the text back into an Order, so an order written by description()
 * reads back with the same fields. The only exception is a value holding "&" or a double quote.
 */
#include "walletorder.h"

#include <QRegularExpression>

namespace {
using Field = std::optional<QString> Order::*;
struct Member
{
    const char16_t *key;
    Field field;
};
// The order of this array is the order of the pairs in description(). Adding a field here makes
// fromText() fill it instead of putting its key among the extra parameters.
constexpr Member members[] = {
    {u"partner", &Order::partner},          {u"seller_id", &Order::seller},
    {u"out_trade_no", &Order::tradeNO},     {u"subject", &Order::productName},
    {u"body", &Order::productDescription},  {u"total_fee", &Order::amount},
    {u"notify_url", &Order::notifyURL},     {u"service", &Order::service},
    {u"payment_type", &Order::paymentType}, {u"_input_charset", &Order::inputCharset},
    {u"it_b_pay", &Order::itBPay},          {u"show_url", &Order::showUrl},
    {u"sign_date", &Order::rsaDate},        {u"app_id", &Order::appID},
};

QString pair(QStringView key, const QString &value)
{
    return key.toString() + QStringLiteral("=\"") + value + QLatin1Char('"');
}
} // namespace

QString Order::description() const
{
    QString text;
    for (const Member &member : members) {
        const std::optional<QString> &value = this->*member.field;
        if (!value)
            continue;
        const QStringView key(member.key);
        // The "&" is left out by key, not by position. If partner is absent, the text starts with
        // "&". For example, tradeNO "7" and amount "1.00" give &out_trade_no="7"&total_fee="1.00".
        if (key != u"partner")
            text += QLatin1Char('&');
        text += pair(key, *value);
    }
    for (const auto &[key, value] : extraParams)
        text += QLatin1Char('&') + pair(key, value);
    return text;
}

std::optional<Order> Order::fromText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z_]+)=\"([^\"]*)\"$"));
    Order order;
    // A text without a partner begins with "&".
    const QString pairs = text.startsWith(QLatin1Char('&')) ? text.mid(1) : text;
    // Every part must match whole. An empty text splits into one empty part, which fails, and so
    // does "a=\"1\"&&b=\"2\"" with its empty middle part. A repeated field key keeps its last
    // value; a repeated extra key is appended twice.
    for (const QString &part : pairs.split(QLatin1Char('&'))) {
        const QRegularExpressionMatch m = pattern.match(part);
        if (!m.hasMatch())
            return std::nullopt;
        const QString key = m.captured(1);
        Field field = nullptr;
        // The search runs over the whole table without stopping. The keys are distinct, so at most
        // one member matches.
        for (const Member &member : members) {
            if (QStringView(member.key) == key)
                field = member.field;
        }
        if (field)
            order.*field = m.captured(2);
        else
            order.extraParams.append({key, m.captured(2)});
    }
    return order;
}
