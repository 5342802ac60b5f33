/*
 * Turns one request body into one JSON answer and keeps the shop sessions and password hashes that
 * the method handlers rely on. handle() runs a fixed sequence of checks: body shape, app key and
 * session, MD5 signature, timestamp window, method lookup, params parsing and then session
 * authentication. Only after all of them pass does it call the method's handler, and every
 * outcome, including thrown exceptions, leaves through envelope(). Session tokens are random, and
 * only their SHA-256 hashes are stored; signIn() marks every earlier session of the shop as
 * replaced. The Methods namespace holds the method table and the parameter readers that handlers
 * share.
 */
#include "sandboxservice.h"

#include "demodata.h"
#include "qvjsonutility.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QSqlQuery>
#include <QStringList>

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <exception>

const QString SandboxService::DemoPhone = QStringLiteral("13800138000");
const QString SandboxService::SecondDemoPhone = QStringLiteral("13900139000");

namespace {

// Ten minutes either way: a timestamp 600 seconds from the current time passes, and one 601
// seconds away is refused.
constexpr qint64 TimestampToleranceSecs = 10 * 60;

const QString SessionExpiredText = QStringLiteral("登录已过期，请重新登录");
const QString SessionReplacedText = QStringLiteral("您的账号已在其他设备登录，请重新登录");

// The members every body carries; each must be a text.
const char *const RequiredMembers[] = {"app_key",   "app_session", "app_version", "app_type",    "uuid",
                                       "format",    "version",     "charset",     "sign_method", "method",
                                       "timestamp", "params",      "sign"};

// Gives lowercase hex, 32 characters for MD5, so Latin-1 conversion loses nothing.
QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Only this digest of a token reaches the sessions table, so lookups, expiry and deletion all hash
// the token first.
QString tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// sodium_memcmp needs equal lengths, so unequal sizes return false before any bytes are compared;
// equal sizes are compared in time that does not depend on where the bytes differ.
bool sameText(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return x.size() == y.size() && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

MethodResult fail(qint64 code, const char *message)
{
    return MethodResult::fail(code, QString::fromUtf8(message));
}

} // namespace

// A JSON number comes back as its number text, so "12" and 12 read alike; a missing, null, boolean
// or object parameter gives an empty string.
QString MethodCall::text(const char *key) const
{
    const JsonValue v = param(key);
    if (v.isString())
        return v.toString();
    if (v.isNumber())
        return v.numberText();
    return QString();
}

SandboxService::SandboxService(SandboxOptions options) : m_options(std::move(options))
{
    // libsodium must be initialised before randombytes_buf and crypto_pwhash are used. A limit of
    // zero in the options selects libsodium's interactive preset.
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    if (m_options.hashOpsLimit == 0)
        m_options.hashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    if (m_options.hashMemLimit == 0)
        m_options.hashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

SandboxService::~SandboxService() = default;

// Demo data is written only while the "demo" meta value is empty, so reopening a seeded database
// does not seed it twice. Exceptions from seeding become error text and false.
bool SandboxService::open(QString *error)
{
    if (!m_db.open(m_options.databasePath)) {
        if (error)
            *error = m_db.errorText();
        return false;
    }
    try {
        if (m_options.demoData && m_db.meta(QStringLiteral("demo")).isEmpty())
            DemoData::write(*this);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Clears every table first, so reseeding starts from empty.
void SandboxService::reset()
{
    m_db.clear();
    if (m_options.demoData)
        DemoData::write(*this);
}

QDateTime SandboxService::now() const
{
    // The optional clock lets tests move time; whatever it returns is converted to UTC.
    return (m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc()).toUTC();
}

void SandboxService::log(const QString &line) const
{
    if (m_options.log)
        m_options.log(line);
    else
        qInfo().noquote() << line;
}

// Every answer carries errcode, message and data, with undefined data written as null. If
// serialisation fails, a fixed server-error body is returned instead.
QByteArray SandboxService::envelope(const MethodResult &result)
{
    JsonObject answer;
    answer.insert(QStringLiteral("errcode"), JsonValue(result.errcode));
    answer.insert(QStringLiteral("message"), JsonValue(result.message));
    answer.insert(QStringLiteral("data"), result.data.isUndefined() ? JsonValue(nullptr) : result.data);
    const std::optional<QString> text = QvJsonUtility::jsonValueFromObject(JsonValue(answer));
    if (!text)
        return QByteArrayLiteral(
            "{\"errcode\":50000,\"message\":\"服务器内部错误，请稍后重试\",\"data\":null}");
    return text->toUtf8();
}

// Each failed check returns at once through finish(). answer.method is filled only after the shape
// checks, so a malformed body is answered with an empty method.
SandboxService::Answer SandboxService::handle(const QByteArray &body)
{
    Answer answer;
    auto finish = [&answer](const MethodResult &result) {
        answer.errcode = result.errcode;
        answer.body = envelope(result);
        return answer;
    };

    const std::optional<JsonValue> parsed = QvJsonUtility::jsonValueFromUtf8(body);
    if (!parsed || !parsed->isObject())
        return finish(fail(ErrorCode::BadRequest, "请求格式错误，请更新客户端后重试"));
    const JsonObject &request = parsed->toObject();
    // Every top-level member must be text, including "params", which holds JSON text parsed later.
    for (const auto &[key, value] : request) {
        if (!value.isString())
            return finish(fail(ErrorCode::BadRequest, "请求格式错误，请更新客户端后重试"));
    }
    for (const char *member : RequiredMembers) {
        if (!request.contains(QString::fromUtf8(member)))
            return finish(fail(ErrorCode::BadRequest, "请求格式错误，请更新客户端后重试"));
    }
    answer.method = request.value(QStringLiteral("method")).toString();

    const Config &config = m_options.config;
    if (!sameText(request.value(QStringLiteral("app_key")).toString(), config.appKey) ||
        !sameText(request.value(QStringLiteral("app_session")).toString(), config.appSession))
        return finish(fail(ErrorCode::BadAppKey, "客户端标识无效，请安装正式版本的客户端"));

    // The signature covers every member but "sign", by name, each value exactly as received.
    QStringList names = request.keys();
    names.removeAll(QStringLiteral("sign"));
    // Names are sorted, and each is followed by its value, between two copies of the secret. With
    // secret S and members a="1", b="2", the string is "Sa1b2S".
    std::sort(names.begin(), names.end());
    QString signing = config.signSecret;
    for (const QString &name : names)
        signing += name + request.value(name).toString();
    signing += config.signSecret;
    // The hex text of the first MD5 digest is hashed again, and the second hex digest is the
    // expected sign.
    const QString expected = md5Hex(md5Hex(signing.toUtf8()).toLatin1());
    if (!sameText(request.value(QStringLiteral("sign")).toString(), expected))
        return finish(fail(ErrorCode::BadSignature, "请求签名错误，请检查客户端版本后重试"));

    const QDateTime current = now();
    const std::optional<QDateTime> stamp =
        ShanghaiTime::parse(request.value(QStringLiteral("timestamp")).toString());
    // The absolute difference makes the direction irrelevant; an unparsable timestamp gets the
    // same stale-time error.
    if (!stamp || std::llabs(stamp->secsTo(current)) > TimestampToleranceSecs)
        return finish(fail(ErrorCode::StaleTimestamp, "手机时间与北京时间相差过大，请校准手机时间后重试"));

    // Lookup comes after the signature and time checks, so a request for an unknown method with a
    // bad signature is refused for its signature.
    const MethodEntry *entry = Methods::find(answer.method);
    if (!entry)
        return finish(MethodResult::fail(
            ErrorCode::UnknownMethod, QStringLiteral("不支持的接口：%1，请更新客户端").arg(answer.method)));

    const std::optional<JsonValue> params =
        QvJsonUtility::jsonValueFromString(request.value(QStringLiteral("params")).toString());
    if (!params || !params->isObject())
        return finish(fail(ErrorCode::BadRequest, "请求参数格式错误，请更新客户端后重试"));

    // shopId stays 0 unless authenticate() succeeds.
    MethodCall call{*this, m_db, params->toObject(), current, 0};
    try {
        // For WhenPresent methods, a request without shop_session skips authentication, but one
        // that sends an invalid session is refused.
        if (entry->session == SessionRule::Required ||
            (entry->session == SessionRule::WhenPresent &&
             call.params.contains(QStringLiteral("shop_session")))) {
            if (std::optional<MethodResult> refused = authenticate(call))
                return finish(*refused);
        }
        return finish(entry->handler(call));
    } catch (const std::exception &e) {
        log(QStringLiteral("error in %1: %2").arg(answer.method, QString::fromUtf8(e.what())));
        return finish(fail(ErrorCode::ServerError, "服务器繁忙，请稍后重试"));
    }
}

std::optional<MethodResult> SandboxService::authenticate(MethodCall &call) const
{
    // Unknown and missing tokens both report an expired session. The replaced flag is checked
    // before expiry, so a session that is both replaced and expired reports replaced. An expiry
    // equal to the current second already counts as expired.
    const JsonValue session = call.param("shop_session");
    const QString token = session.isString() ? session.toString() : QString();
    if (token.isEmpty())
        return MethodResult::fail(ErrorCode::SessionExpired, SessionExpiredText);
    QSqlQuery q =
        m_db.query(QStringLiteral("SELECT shop_id, expires, replaced FROM sessions WHERE token_hash = ?"),
                   {tokenHash(token)});
    if (!q.next())
        return MethodResult::fail(ErrorCode::SessionExpired, SessionExpiredText);
    const qint64 shopId = q.value(0).toLongLong();
    if (q.value(2).toInt() != 0)
        return MethodResult::fail(ErrorCode::SessionReplaced, SessionReplacedText);
    if (q.value(1).toLongLong() <= call.nowSecs())
        return MethodResult::fail(ErrorCode::SessionExpired, SessionExpiredText);
    // The shop id must name the session's own shop.
    if (call.text("shop_id") != QString::number(shopId))
        return MethodResult::fail(ErrorCode::SessionExpired, SessionExpiredText);
    call.shopId = shopId;
    return std::nullopt;
}

SandboxService::Session SandboxService::signIn(qint64 shopId)
{
    // 32 random bytes give a 64-character hex token, which is returned to the caller once and
    // stored only as a hash.
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    Session session;
    session.token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
    const qint64 created = now().toSecsSinceEpoch();
    session.expires = created + m_options.sessionLifetimeSeconds;
    // The transaction makes the three statements land together. All of the shop's sessions are
    // marked replaced, those expired by now are deleted, and then the new row is inserted.
    SandboxTransaction t(m_db);
    m_db.query(QStringLiteral("UPDATE sessions SET replaced = 1 WHERE shop_id = ?"), {shopId});
    m_db.query(QStringLiteral("DELETE FROM sessions WHERE shop_id = ? AND expires <= ?"), {shopId, created});
    m_db.query(
        QStringLiteral("INSERT INTO sessions (token_hash, shop_id, created, expires) VALUES (?, ?, ?, ?)"),
        {tokenHash(session.token), shopId, created, session.expires});
    t.commit();
    return session;
}

// Sessions already marked replaced are not counted in the returned number.
int SandboxService::replaceSessions(qint64 shopId)
{
    QSqlQuery q = m_db.query(
        QStringLiteral("UPDATE sessions SET replaced = 1 WHERE shop_id = ? AND replaced = 0"), {shopId});
    return q.numRowsAffected();
}

// An expiry one second in the past fails authenticate()'s test at once. With an empty token,
// sessions are chosen by shop id, and -1 is used when none is given; otherwise the token's hash
// selects the row.
int SandboxService::expireSessions(std::optional<qint64> shopId, const QString &token)
{
    const qint64 past = now().toSecsSinceEpoch() - 1;
    QSqlQuery q = token.isEmpty()
                      ? m_db.query(QStringLiteral("UPDATE sessions SET expires = ? WHERE shop_id = ?"),
                                   {past, shopId.value_or(-1)})
                      : m_db.query(QStringLiteral("UPDATE sessions SET expires = ? WHERE token_hash = ?"),
                                   {past, tokenHash(token)});
    return q.numRowsAffected();
}

// Deletes the shop's sessions except the one whose token is keptToken; an empty keptToken deletes
// them all.
void SandboxService::endSessions(qint64 shopId, const QString &keptToken)
{
    if (keptToken.isEmpty())
        m_db.query(QStringLiteral("DELETE FROM sessions WHERE shop_id = ?"), {shopId});
    else
        m_db.query(QStringLiteral("DELETE FROM sessions WHERE shop_id = ? AND token_hash <> ?"),
                   {shopId, tokenHash(keptToken)});
}

// crypto_pwhash_str writes a self-describing string with its salt and limits, so verification
// needs no options. A nonzero return is thrown, and handle() answers it as ServerError.
QString SandboxService::hashPassword(const QString &password) const
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), m_options.hashOpsLimit,
                          m_options.hashMemLimit) != 0)
        throw SandboxDbError("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

// Reads the limits and salt from the stored hash itself, so passwords hashed under other limits
// still verify.
bool SandboxService::verifyPassword(const QString &hash, const QString &password)
{
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

// ---- helpers shared by the handlers ----

namespace Methods {

// Built once on first use. Each entry gives the method name, its session rule and its handler.
const QList<MethodEntry> &all()
{
    static const QList<MethodEntry> table = {
        {"shop.login", SessionRule::None, ShopMethods::login},
        {"shop.add", SessionRule::None, ShopMethods::add},
        {"shop.forget_password", SessionRule::None, ShopMethods::forgetPassword},
        {"shop.change_password", SessionRule::Required, ShopMethods::changePassword},
        {"shop.get", SessionRule::Required, ShopMethods::get},
        {"shop.get_type", SessionRule::None, ShopMethods::getType},
        {"shop.reassign", SessionRule::Required, OrderMethods::reassign},
        {"shop.upload_push_token", SessionRule::Required, ShopMethods::uploadPushToken},
        {"order.get", SessionRule::Required, OrderMethods::get},
        {"order.get_list", SessionRule::Required, OrderMethods::getList},
        {"order.get_address", SessionRule::Required, OrderMethods::getAddress},
        {"order.add", SessionRule::Required, OrderMethods::add},
        {"order.add_list", SessionRule::Required, OrderMethods::addList},
        {"order.cancel", SessionRule::Required, OrderMethods::cancel},
        {"courier.get_list", SessionRule::Required, OrderMethods::courierList},
        {"stats.shop", SessionRule::Required, OrderMethods::stats},
        {"platform.get_list", SessionRule::WhenPresent, OrderMethods::platformList},
        {"platform.bind", SessionRule::Required, OrderMethods::platformBind},
        {"balance.get_list", SessionRule::Required, AccountMethods::balanceList},
        {"balance.withdraw", SessionRule::Required, AccountMethods::withdraw},
        {"pay.add", SessionRule::Required, AccountMethods::payAdd},
        {"pay.get", SessionRule::Required, AccountMethods::payGet},
        {"captcha.image", SessionRule::None, ShopMethods::captchaImage},
        {"captcha.sms", SessionRule::None, ShopMethods::captchaSms},
        {"message.get_list", SessionRule::Required, AccountMethods::messageList},
        {"message.get", SessionRule::Required, AccountMethods::messageGet},
        {"advice.add", SessionRule::Required, AccountMethods::adviceAdd},
        {"version.get", SessionRule::None, AccountMethods::versionGet},
    };
    return table;
}

// A linear scan that returns the first entry with an equal name, or null.
const MethodEntry *find(const QString &name)
{
    for (const MethodEntry &entry : all()) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

MethodResult badParameter(const QString &message)
{
    return MethodResult::fail(ErrorCode::BadParameter, message);
}

namespace {
// The first character must be a digit, so "+5", "-1" and empty text are refused even where toInt
// would accept them.
std::optional<int> smallNumber(const MethodCall &call, const char *key)
{
    const QString text = call.text(key);
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || text.isEmpty() || !text.front().isDigit())
        return std::nullopt;
    return n;
}
} // namespace

// An absent member keeps its default: Page's own number, or defaultSize. A present but invalid
// member writes *error and gives nullopt, so error must not be null.
std::optional<Page> readPage(const MethodCall &call, int defaultSize, MethodResult *error)
{
    Page page;
    page.size = defaultSize;
    if (call.params.contains(QStringLiteral("page_no"))) {
        const std::optional<int> n = smallNumber(call, "page_no");
        if (!n || *n < 1 || *n > 1000000) {
            *error = badParameter(QStringLiteral("页码无效，请下拉刷新后重试"));
            return std::nullopt;
        }
        page.number = *n;
    }
    if (call.params.contains(QStringLiteral("page_size"))) {
        const std::optional<int> n = smallNumber(call, "page_size");
        if (!n || *n < 1 || *n > 100) {
            *error = badParameter(QStringLiteral("每页条数应在1到100之间"));
            return std::nullopt;
        }
        page.size = *n;
    }
    return page;
}

JsonObject pageData(const JsonValue::Array &list, qint64 total, int size)
{
    // Rounds up: 45 rows at 20 per page give (45 + 19) / 20 = 3 pages, and no rows give 0.
    const qint64 pages = total == 0 ? 0 : (total + size - 1) / size;
    JsonObject data;
    data.insert(QStringLiteral("list"), JsonValue(list));
    data.insert(QStringLiteral("total"), JsonValue(total));
    data.insert(QStringLiteral("pages"), JsonValue(pages));
    return data;
}

// Empty text means the coordinate was not given and passes. Otherwise the text must parse, be at
// most 32 characters and lie within ±limit; NaN fails because both comparisons are false. The
// original text is returned unchanged.
std::optional<QString> coordinate(const MethodCall &call, const char *key, double limit)
{
    const QString text = call.text(key);
    if (text.isEmpty())
        return text;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || text.size() > 32 || !(value >= -limit && value <= limit))
        return std::nullopt;
    return text;
}

// At most 18 ASCII digits, which always fits in qint64, so "0012" gives 12 and non-ASCII digits
// are refused.
std::optional<qint64> idOf(const JsonValue &value)
{
    const QString text = value.isString()   ? value.toString()
                         : value.isNumber() ? value.numberText()
                                            : QString();
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (QChar c : text) {
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    return text.toLongLong();
}

// Counts code points, not UTF-16 units: a surrogate pair such as an emoji counts as one, and a
// lone surrogate also counts as one.
qsizetype textLength(QStringView text)
{
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++characters;
    }
    return characters;
}

// A null or invalid variant, as a NULL column gives, becomes a placeholder text; any other value
// is formatted in Shanghai time.
JsonValue timeText(const QVariant &epochSeconds)
{
    if (epochSeconds.isNull() || !epochSeconds.isValid())
        return JsonValue(QStringLiteral("无"));
    return JsonValue(ShanghaiTime::format(epochSeconds.toLongLong()));
}

} // namespace Methods
