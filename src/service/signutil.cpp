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
    // Shanghai keeps UTC+8 all year: shift the moment and read the fields of the shifted count, so
    // that neither the machine's zone, its time-zone database nor its locale plays a part.
    constexpr qint64 DayMs = 24LL * 3600 * 1000;
    const qint64 ms = moment.toMSecsSinceEpoch() + 8LL * 3600 * 1000;
    const qint64 days = ms >= 0 ? ms / DayMs : (ms - DayMs + 1) / DayMs;
    const qint64 secondOfDay = (ms - days * DayMs) / 1000;
    // Proleptic Gregorian date of a day count since 1970-01-01 (eras of 400 years).
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999) {
        const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const QDate d = shifted.date();
        const QTime t = shifted.time();
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                                 t.minute(), t.second());
    }
    char16_t text[19];
    const auto put = [&text](int at, qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, year, 4);
    text[4] = u'-';
    put(5, month, 2);
    text[7] = u'-';
    put(8, day, 2);
    text[10] = u' ';
    put(11, secondOfDay / 3600, 2);
    text[13] = u':';
    put(14, secondOfDay / 60 % 60, 2);
    text[16] = u':';
    put(17, secondOfDay % 60, 2);
    return QString(reinterpret_cast<const QChar *>(text), 19);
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
    const QList<JsonObject::Member> &members = body.members();
    static const QList<qsizetype> nameOrder = [&members] {
        QList<qsizetype> order(members.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&members](qsizetype a, qsizetype b) { return members[a].first < members[b].first; });
        return order;
    }();
    Q_ASSERT(nameOrder.size() == members.size());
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
