#include "signutil.h"

#include "config.h"
#include "deviceidentity.h"
#include "md5.h"
#include "qvjsonutility.h"

#include <algorithm>
#include <numeric>

namespace {

SignUtil::Clock &clockSlot()
{
    static SignUtil::Clock clock;
    return clock;
}

QDateTime now()
{
    const SignUtil::Clock &clock = clockSlot();
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

} // namespace

QString SignUtil::timestamp(const QDateTime &moment)
{
    // Shanghai keeps UTC+8 all year: the moment at that fixed offset, written with the C locale's
    // digits, so that neither the machine's zone, its time-zone database nor its locale plays a part.
    return moment.toOffsetFromUtc(8 * 3600).toString(u"yyyy-MM-dd HH:mm:ss");
}

void SignUtil::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

std::optional<QString> SignUtil::sign(const QString &method, const JsonObject &params)
{
    // Without the parameter text there is no request to send: give nothing rather than a body
    // that lacks them.
    const std::optional<QString> paramsText = QvJsonUtility::jsonValueFromObject(JsonValue(params));
    if (!paramsText)
        return std::nullopt;

    const Config &config = Config::current();
    const QString secret = config.signSecret;
    const QString appVersion = config.appVersion.isEmpty() ? QStringLiteral("1.0.0") : config.appVersion;

    JsonObject body;
    body.insert(QStringLiteral("app_key"), config.appKey);
    body.insert(QStringLiteral("app_session"), config.appSession);
    body.insert(QStringLiteral("app_version"), appVersion);
    body.insert(QStringLiteral("app_type"), QStringLiteral("3"));
    body.insert(QStringLiteral("uuid"), DeviceIdentity::vendorId());
    body.insert(QStringLiteral("format"), QStringLiteral("json"));
    body.insert(QStringLiteral("version"), QStringLiteral("1.0"));
    body.insert(QStringLiteral("charset"), QStringLiteral("UTF-8"));
    body.insert(QStringLiteral("sign_method"), QStringLiteral("md5"));
    body.insert(QStringLiteral("method"), method);
    body.insert(QStringLiteral("timestamp"), timestamp(now()));
    body.insert(QStringLiteral("params"), *paramsText);

    // The signing string: the secret, every member's name and value in ascending name order
    // (by UTF-16 code; all names are ASCII), then the secret again. The names are always the same
    // twelve: their order is found once.
    const std::span<const JsonObject::Member> members = body.members();
    static const QList<qsizetype> nameOrder = [&members] {
        QList<qsizetype> order(qsizetype(members.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&members](qsizetype a, qsizetype b) { return members[a].first < members[b].first; });
        return order;
    }();
    Q_ASSERT(nameOrder.size() == qsizetype(members.size()));
    QString signing;
    signing.reserve(2 * secret.size() + 160 + paramsText->size() + config.appSession.size());
    signing += secret;
    for (const qsizetype i : nameOrder) {
        signing += members[i].first;
        signing += members[i].second.toString();
    }
    signing += secret;

    body.insert(QStringLiteral("sign"), md5HexDigest(md5HexDigest(signing)));
    return QvJsonUtility::jsonValueFromObject(JsonValue(std::move(body)));
}
