#pragma once

#include "config.h"
#include "connectionguard.h"
#include "jsonvalue.h"
#include "sandboxdb.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Error codes of the answer envelope.
namespace ErrorCode {
constexpr qint64 Success = 10000;
constexpr qint64 BadRequest = 10001;     // the body or "params" is not what the service reads
constexpr qint64 BadAppKey = 10002;      // unknown client key
constexpr qint64 BadSignature = 10003;   // signature does not match
constexpr qint64 StaleTimestamp = 10004; // time stamp more than ten minutes away
constexpr qint64 UnknownMethod = 10005;
constexpr qint64 BadParameter = 10006; // a parameter is missing or out of range
constexpr qint64 LoginFailed = 20001;
constexpr qint64 AccountExists = 20002;
constexpr qint64 NoAccount = 20003;
constexpr qint64 BadCaptcha = 20010;
constexpr qint64 BadPassword = 20011;
constexpr qint64 SessionExpired = 20026;
constexpr qint64 SessionReplaced = 20027;
constexpr qint64 NotFound = 30001;   // no such record for this shop
constexpr qint64 WrongState = 30002; // the record is in a state that does not allow this
constexpr qint64 NotEnoughBalance = 40001;
constexpr qint64 Limit = 40002; // a daily, size or attempt limit
constexpr qint64 Forbidden = 40003;
constexpr qint64 ServerError = 50000;
} // namespace ErrorCode

// What the sandbox service is started with.
struct SandboxOptions
{
    Config config = Config::defaults(); // app_key, app_session, sign_secret, app_version
    // The wallet's key file (WalletKey), which the desktop wallet shares: the wallet end pays only
    // orders that the wallet signed with it. Empty: WalletKey::defaultPath().
    QString walletKeyFile;
    QString databasePath = QStringLiteral(":memory:");
    bool demoData = true; // write the demo data into an empty database
    bool sim = false;     // the /sim/ control paths
    QString demoPassword = QStringLiteral("kmr123456");
    qint64 sessionLifetimeSeconds = 7 * 24 * 3600;
    // This many wrong passwords for one phone within the window lock its sign-in for the lock time
    // (0 turns the lock off). A right password or a password reset clears the count.
    int signInFailureLimit = 10;
    qint64 signInFailureWindowSeconds = 15 * 60;
    qint64 signInLockSeconds = 15 * 60;
    // Limits of the HTTP server: body and head sizes, and the idle time-out of a connection.
    ConnectionLimits connections;
    // The push channel keeps at most pushSockets sockets, at most pushUnboundSockets of them for
    // registrations that serve no signed-in shop. A registration that no shop bound within
    // pushUnusedRegistrationSeconds is forgotten when the next kit registers.
    int pushSockets = 256;
    int pushUnboundSockets = 64;
    qint64 pushUnusedRegistrationSeconds = 3600;
    // Password hashing cost (libsodium crypto_pwhash_str); the defaults are the interactive limits.
    unsigned long long hashOpsLimit = 0;
    size_t hashMemLimit = 0;
    // The service's log: SMS codes (no SMS goes out) and notes. Defaults to qInfo.
    std::function<void(const QString &)> log;
    // The current moment; defaults to the system clock.
    std::function<QDateTime()> clock;
};

// The outcome of one service method.
struct MethodResult
{
    qint64 errcode = ErrorCode::Success;
    QString message;
    JsonValue data = JsonValue(nullptr);

    static MethodResult ok(const JsonValue &data = JsonValue(nullptr))
    {
        return {ErrorCode::Success, {}, data};
    }
    static MethodResult fail(qint64 code, const QString &message)
    {
        return {code, message, JsonValue(nullptr)};
    }
    bool isOk() const { return errcode == ErrorCode::Success; }
};

class SandboxService;

// One call of a service method, as the handler sees it.
struct MethodCall
{
    SandboxService &service;
    const SandboxDb &db;
    const JsonObject &params;
    QDateTime now;     // UTC
    qint64 shopId = 0; // the signed-in shop, when the method needs one

    JsonValue param(const char *key) const { return params.value(QString::fromUtf8(key)); }
    // The text form of a parameter given as a text or a number; "" for anything else.
    QString text(const char *key) const;
    qint64 nowSecs() const { return now.toSecsSinceEpoch(); }
};

using MethodHandler = MethodResult (*)(MethodCall &call);

// Whether a method needs the shop's session.
enum class SessionRule
{
    None,        // answers without a session (sign-in, registration, captchas, version)
    Required,    // shop_id and shop_session must name a live session
    WhenPresent, // checked when "shop_session" is sent (platform.get_list: none means all platforms)
};

struct MethodEntry
{
    const char *name;
    SessionRule session;
    MethodHandler handler;
};

// The web service behind "/rest": reads the signed body, checks the client key, the signature, the
// time stamp and the session, runs the method against the database and writes the envelope.
class SandboxService
{
public:
    explicit SandboxService(SandboxOptions options);
    ~SandboxService();

    // Opens the database and writes the demo data when asked and not yet there.
    bool open(QString *error = nullptr);
    const SandboxDb &db() const { return m_db; }
    const SandboxOptions &options() const { return m_options; }

    struct Answer
    {
        int httpStatus = 200;
        QByteArray body;
        QString method; // the service method named by the body ("" when unreadable)
        qint64 errcode = 0;
    };
    // Answers one posted body.
    Answer handle(const QByteArray &body);
    // The envelope for a result, as the service writes it.
    static QByteArray envelope(const MethodResult &result);

    QDateTime now() const;
    void log(const QString &line) const;

    // Wipes every table and writes the demo data again (when the options ask for it).
    void reset();

    // Session tokens: a new one for the shop (every earlier one is marked replaced).
    struct Session
    {
        QString token;
        qint64 expires = 0;
    };
    Session signIn(qint64 shopId);
    // Marks the shop's live sessions as replaced by a sign-in elsewhere; returns how many.
    int replaceSessions(qint64 shopId);
    // Expires one session (by token) or every session of a shop; returns how many.
    int expireSessions(std::optional<qint64> shopId, const QString &token);
    // Ends the shop's sessions but the one with the given token (all of them without one).
    void endSessions(qint64 shopId, const QString &keptToken = QString());

    // Passwords (libsodium's crypto_pwhash_str with the configured cost).
    QString hashPassword(const QString &password) const;
    static bool verifyPassword(const QString &hash, const QString &password);

    // The demo shops' phone numbers (empty when started without demo data).
    static const QString DemoPhone;
    static const QString SecondDemoPhone;

    // Settles a payment as paid or failed: paid credits the shop and writes a top-up record.
    // Gives an error text, or nothing on success.
    std::optional<QString> settlePayment(const QString &paySn, bool paid);
    // The wallet's far end: pays the pending wallet payment of an order text that "pay.add" built,
    // when the wallet signed it with the wallet's key (walletSign), the service's own signature in it
    // holds, and its number and amount are those of the payment.
    // Gives an error text, or nothing on success; *paySn is the order's payment number when read.
    std::optional<QString> payWalletOrder(const QString &orderText, const QString &walletSign,
                                          QString *paySn);
    // The service's own key for the payment orders it signs (a merchant's key: neither the client's
    // request secret nor the wallet's key). Kept with the data, made when there is none.
    QString merchantKey();

    // For payment orders: the port the server listens on (used in the notify address).
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }

    // Pushed notices: whenever one of a shop's orders changes state, its balance changes or a
    // message is written for it, the notice (the object the push service sends: app, platform,
    // action, type, title, content, data, expire_time) goes to the sink, which delivers it to the
    // shop's push registration id. Nothing happens without a sink.
    using NoticeSink = std::function<void(qint64 shopId, const JsonObject &notice)>;
    void setNoticeSink(NoticeSink sink) { m_noticeSink = std::move(sink); }
    void notifyShop(qint64 shopId, const QString &action, const QString &title, const QString &content,
                    const JsonObject &data);
    // The notice for an order that moved to the state; nothing for a state without one.
    void notifyOrderState(qint64 orderId, const QString &state);
    // Writes a message for the shop and sends its notice; the message's id.
    qint64 writeMessage(qint64 shopId, const QString &title, const QString &content);
    // The number of the next pushed notice: higher than every number given before on this database,
    // by this process or an earlier one, since a kit asks for the notices after the last it heard.
    quint64 nextNoticeSeq();

    // Push registrations. A push kit that names the push application key gets a random id and a
    // random secret; the secret opens the push channel for that id. A shop's session binds an id to
    // the shop ("shop.login", "shop.upload_push_token"), and the id then serves that shop alone until
    // it is unregistered.
    struct PushRegistration
    {
        QString id;
        QString secret;
    };
    std::optional<PushRegistration> registerPushKit(const QString &pushAppKey);
    // Whether the id was issued with this secret.
    bool pushRegistrationHolds(const QString &id, const QString &secret) const;
    // Forgets the registration and its binding; false when the id and secret do not match one.
    bool dropPushRegistration(const QString &id, const QString &secret);
    // Binds the issued id to the shop (replacing the shop's earlier one). False when the id was not
    // issued, or was bound to another shop before.
    bool bindPushRegistration(qint64 shopId, const QString &id);
    // The ids bound to a shop that has a live session.
    QSet<QString> signedInPushRegistrations() const;
    // Forgets the registrations that no shop bound within pushUnusedRegistrationSeconds; their ids.
    QStringList expireUnusedPushRegistrations();
    // The id bound to the shop; empty when none.
    QString pushRegistrationOf(qint64 shopId) const;

private:
    std::optional<MethodResult> authenticate(MethodCall &call) const;

    SandboxOptions m_options;
    SandboxDb m_db;
    quint16 m_port = 0;
    NoticeSink m_noticeSink;
    quint64 m_lastNoticeSeq = 0;
};

// Helpers shared by the method handlers.
namespace Methods {
const QList<MethodEntry> &all();
const MethodEntry *find(const QString &name);

// A missing or malformed parameter.
MethodResult badParameter(const QString &message);

// Paging: page_no from 1, page_size 1..100. Nothing (and the error in *error) when out of range.
struct Page
{
    int number = 1;
    int size = 10;
    int offset() const { return (number - 1) * size; }
};
std::optional<Page> readPage(const MethodCall &call, int defaultSize, MethodResult *error);
// {"list":list,"total":N,"pages":M} with pages = ceil(total / size), 0 when empty.
JsonObject pageData(const JsonValue::Array &list, qint64 total, int size);

// An optional coordinate parameter: "" when absent, its text when it is a number within ±limit
// (and a short text), nothing otherwise.
std::optional<QString> coordinate(const MethodCall &call, const char *key, double limit);

// A database id given as a text or a number of digits; nothing otherwise.
std::optional<qint64> idOf(const JsonValue &value);

// The length of a text in characters, as the text limits count it: a character outside the
// Basic Multilingual Plane (most emoji) is one, though it takes two UTF-16 units.
qsizetype textLength(QStringView text);

// The text form of a nullable time column: Shanghai time, or "无" when unset.
JsonValue timeText(const QVariant &epochSeconds);
} // namespace Methods

// The method groups, one file each.
namespace ShopMethods {
MethodResult login(MethodCall &call);
MethodResult add(MethodCall &call);
MethodResult forgetPassword(MethodCall &call);
MethodResult changePassword(MethodCall &call);
MethodResult get(MethodCall &call);
MethodResult getType(MethodCall &call);
MethodResult uploadPushToken(MethodCall &call);
MethodResult captchaImage(MethodCall &call);
MethodResult captchaSms(MethodCall &call);
// The shop record as "shop.get" answers it.
JsonObject shopRecord(const SandboxDb &db, qint64 shopId);
} // namespace ShopMethods

namespace OrderMethods {
MethodResult get(MethodCall &call);
MethodResult getList(MethodCall &call);
MethodResult getAddress(MethodCall &call);
MethodResult add(MethodCall &call);
MethodResult addList(MethodCall &call);
MethodResult cancel(MethodCall &call);
MethodResult reassign(MethodCall &call);
MethodResult courierList(MethodCall &call);
MethodResult stats(MethodCall &call);
MethodResult platformList(MethodCall &call);
MethodResult platformBind(MethodCall &call);
// Moves an order one state on (10 → 20 → 30 → 40), or to the given state; gives an error text.
std::optional<QString> advance(SandboxService &service, qint64 orderId, const QString &toState);
// The titles of the order states and of the cancel reasons.
QString statusTitle(const QString &status);
QString cancelTitle(const QString &cancelType);
} // namespace OrderMethods

namespace AccountMethods {
MethodResult balanceList(MethodCall &call);
MethodResult withdraw(MethodCall &call);
MethodResult payAdd(MethodCall &call);
MethodResult payGet(MethodCall &call);
MethodResult messageList(MethodCall &call);
MethodResult messageGet(MethodCall &call);
MethodResult adviceAdd(MethodCall &call);
MethodResult versionGet(MethodCall &call);
// Balance record kinds.
QString balanceTypeTitle(const QString &type);
QString balanceStatusTitle(const QString &status);
} // namespace AccountMethods
