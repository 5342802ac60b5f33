// A shop's day against the sandbox service: the client's own request classes, their parameters built
// by the call sites' builders and signed by the real signer, posted to a sandbox running in-process on
// loopback, with the stored sign-in state in a temporary location.

#include "config.h"
#include "demodata.h"
#include "isolatedstate.h"
#include "nsutil.h"
#include "operations.h"
#include "qvjsonutility.h"
#include "recordingdelegate.h"
#include "requestparams.h"
#include "sandboxserver.h"
#include "sandboxtesting.h"
#include "userdefaults.h"
#include "waituntil.h"

#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using Call = RecordingDelegate::Call;
using Kind = RecordingDelegate::Kind;
using RequestParams::IdSource;

// The phone step of registration marks its SMS-code request, whose answer then comes with a tag.
const auto asPhoneStep = [](RegisterSecondOperation &request) { request.setAnswersWithTag(true); };

namespace {

// Builds one readable line from the recorded callbacks, used as the failure text of the checks.
// Each call shows its Kind name, then its message in quotes, the error code for FailForErrorCode,
// and the result's type name in brackets, joined by "; ". For example, one Fail with message x
// reads Fail("x"). An empty list reads "no callback", so a failed check never prints a blank
// reason.
QString describe(const QList<Call> &calls)
{
    QStringList parts;
    for (const Call &call : calls) {
        // QMetaEnum::fromType only works when Kind is registered with Qt's meta-object system,
        // which makes its enumerator names available at run time.
        QString part = QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(int(call.kind)));
        if (call.message)
            part += QStringLiteral("(\"%1\")").arg(*call.message);
        // The code is printed only for this kind, because the other kinds leave it without
        // meaning.
        if (call.kind == Kind::FailForErrorCode)
            part += QStringLiteral("(%1)").arg(call.code);
        // Callbacks that carry no result hold an invalid QVariant, so nothing is added for them.
        if (call.result.isValid())
            part += QStringLiteral("[%1]").arg(QLatin1String(call.result.metaType().name()));
        parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("no callback") : parts.join(QStringLiteral("; "));
}

// Exactly one callback arrived, of that kind. `calls` is evaluated once (it may run a request).
#define EXPECT_ONE(calls, kind_)                                                                             \
    do {                                                                                                     \
        const QList<Call> &expectOne_ = (calls);                                                             \
        QVERIFY2(expectOne_.size() == 1 && expectOne_.constFirst().kind == (kind_),                          \
                 qPrintable(describe(expectOne_)));                                                          \
    } while (false)

// Compares the exact stored meta type. value<T>() on a mismatch would quietly convert or
// default-construct, so this check is what makes a test fail when the delegate received a
// different type than expected.
template <class T> bool holds(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

// True only when a message is present and holds at least one Han-script character; an absent
// message gives false. The tests use it as their sign that a failure carries the service's own
// answer text.
bool hasHan(const std::optional<QString> &text)
{
    // Static, so the pattern is compiled once and reused on every call.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text && han.match(*text).hasMatch();
}

// Today and other days as the service dates its records (Shanghai time).
QString shanghaiDay(int daysFromToday = 0)
{
    // UTC plus eight hours gives Shanghai wall time, and the date is taken after that shift. At
    // 20:00 UTC, for instance, this already returns the next calendar day. The offset in days is
    // applied after the shift, and the result is yyyy-MM-dd.
    return QDateTime::currentDateTimeUtc()
        .addSecs(8 * 3600)
        .date()
        .addDays(daysFromToday)
        .toString(Qt::ISODate);
}

// Amounts arrive as decimal text. Rounding to the nearest cent keeps float error out of the
// comparisons: "12.50" gives 1250, and a product like 806.9999 still gives 807. Text that is not a
// number reads as 0.
qint64 cents(const JsonValue &amount)
{
    return qRound64(amount.text().toDouble() * 100);
}

// Takes a pointer to a member, so one helper can pull any JsonValue column from the orders. Answer
// order is kept, which lets callers compare the result against an expected list directly.
QStringList texts(const QList<OrderList> &orders, JsonValue OrderList::*field)
{
    QStringList out;
    for (const OrderList &order : orders)
        out << (order.*field).text();
    return out;
}

// The platforms' ids as text, in list order, so two lists can be compared with QCOMPARE.
QStringList platformIds(const QList<PlatformInfo> &platforms)
{
    QStringList out;
    for (const PlatformInfo &platform : platforms)
        out << platform.platform_id.text();
    return out;
}

// The status filters of the order list's three tabs, in the order the data rows use them.
// orderLists joins and re-splits all three to get every status a search result may hold.
const QStringList StateGroups = {QStringLiteral("10,20,30"), QStringLiteral("40"), QStringLiteral("98,99")};

} // namespace

// A Qt Test fixture. initTestCase starts the sandbox and points Config at it, and init resets the
// demo data and signs in before every test function. The helpers run a request to its end and read
// the sandbox's state through its /sim control paths.
class TestShopDay : public QObject
{
    Q_OBJECT

private:
    // Keeps the stored sign-in state in an isolated location for the fixture's lifetime, with
    // secrets sealed in a file. signInStoresTheSession reads that file's raw bytes.
    IsolatedState m_state{IsolatedState::Secrets::SealedFile};
    // Restored in cleanupTestCase, so the endpoint change made here does not outlive the run.
    Config m_savedConfig;
    // Held by pointer so it can be created only after the isolated state is checked, and reset
    // explicitly in cleanupTestCase before Config is restored.
    std::unique_ptr<SandboxServer> m_server;
    QNetworkAccessManager m_nam; // for the control paths only
    // Passed by pointer into the sandbox's options, so the sandbox appends to it. init clears it,
    // so smsCode only sees codes from the current test.
    QStringList m_log;           // the sandbox's log: SMS codes go there

    // Read from the running service's options, so it is usable only after initTestCase has created
    // m_server.
    QString demoPassword() const { return m_server->service().options().demoPassword; }

    // Starts one request of the class and spins until it has ended; gives every callback its delegate
    // received. `prepare` marks the request as a particular screen does before starting it.
    template <class Op>
    QList<Call> run(const JsonObject &params, const std::function<void(Op &)> &prepare = {})
    {
        // A fresh delegate for each run, so callbacks from earlier requests never mix in. before
        // is therefore zero and mid returns everything this request produced.
        RecordingDelegate own;
        RecordingDelegate *d = &own;
        const qsizetype before = d->calls.size();
        // The shared pointer keeps the request alive while the wait lambda polls it.
        std::shared_ptr<Op> request = makeOperation<Op>(d, params);
        // Applied before executeOp, so a flag such as answersWithTag affects this request's
        // answer.
        if (prepare)
            prepare(*request);
        request->executeOp();
        // Spins the event loop until the request stops running. qFail only records the failure;
        // unlike QFAIL it does not return from the test. The calls gathered so far are still
        // returned, and the caller's checks run on them.
        if (!waitUntil([&] { return !request->isRunning(); }))
            QTest::qFail("the request did not end", __FILE__, __LINE__);
        return d->calls.mid(before);
    }

    // The sign-in screen's request.
    QList<Call> signIn(const QString &phone, const QString &password)
    {
        // The sign-in screen's parameters, with an empty device profile and "WiFi" as the network.
        // A successful sign-in updates the stored shop id and session that later requests read.
        return run<LoginOperation>(
            RequestParams::shopLogin(phone, password, DeviceProfileInfo{}, QStringLiteral("WiFi")));
    }

    // A control call (POST with a JSON object, or GET without one); the answer, Undefined on failure.
    JsonValue sim(const QString &path, const std::optional<JsonObject> &body = std::nullopt)
    {
        // Control paths live under /sim/ on the sandbox's loopback port. They bypass the request
        // classes and the signer, so tests can read or change the sandbox's state directly.
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/sim/%2").arg(m_server->port()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // With a body, the call POSTs the object as JSON text, and the body is empty if
        // serializing fails. Without a body it is a GET.
        QNetworkReply *reply =
            body ? m_nam.post(
                       request,
                       QvJsonUtility::jsonValueFromObject(JsonValue(*body)).value_or(QString()).toUtf8())
                 : m_nam.get(request);
        // Schedules the reply's deletion on every return path, the timeout path included.
        const auto drop = qScopeGuard([reply] { reply->deleteLater(); });
        // A timeout returns the same empty JsonValue as a refusal, so callers see one failure
        // shape.
        if (!waitUntil([reply] { return reply->isFinished(); }))
            return JsonValue();
        const QByteArray text = reply->readAll();
        // Any status other than 200 logs the sandbox's body as a warning, so its reason shows in
        // the test output.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            qWarning("/sim/%s: %s", qPrintable(path), text.constData());
            return JsonValue();
        }
        // A body that does not parse as JSON also gives the empty JsonValue.
        return QvJsonUtility::jsonValueFromUtf8(text).value_or(JsonValue());
    }

    // The code of an image captcha, as the sandbox shows it to tests.
    QString imageCode(const QString &captchaKey)
    {
        // The sandbox's state lists every captcha it issued together with its code. The key is
        // matched by linear search, and an unknown key gives an empty string that callers check
        // for.
        const JsonValue captchas = sim(QStringLiteral("state"))["captchas"];
        for (const JsonValue &captcha : captchas.toArray()) {
            if (captcha["captcha_key"].text() == captchaKey)
                return captcha["code"].text();
        }
        return QString();
    }

    // The latest SMS code the sandbox wrote to its log for the phone.
    QString smsCode(const QString &phone) const { return smsCodeFromLog(m_log, phone); }

    // The errcode the sandbox answered the last call of the method with.
    qint64 lastErrcode(const QString &method)
    {
        // Stays -1 when the method never appears in the sandbox's call log. Every match overwrites
        // it, so the entry latest in the array wins.
        qint64 code = -1;
        const JsonValue calls = sim(QStringLiteral("state"))["calls"];
        for (const JsonValue &call : calls.toArray()) {
            if (call["method"].text() == method)
                code = call["errcode"].intReading();
        }
        return code;
    }

    // The phone step: an image captcha, then the SMS code for the phone; gives the SMS captcha key.
    QString askSmsCode(const QString &phone)
    {
        // The image captcha must come first, because its key and its code are the inputs of the
        // SMS request. Any other callback count makes this return an empty string, which fails the
        // caller's check.
        const QList<Call> image = run<RegisterFirstOperation>(RequestParams::captchaImage(60, 30));
        if (image.size() != 1)
            return QString();
        const QString key = image.first().json()["captcha_key"].text();
        // asPhoneStep makes success arrive as SuccessTag, so a plain Success counts as a failure
        // at the next check.
        const QList<Call> sms = run<RegisterSecondOperation>(
            RequestParams::captchaSmsChecked(phone, key, imageCode(key)), asPhoneStep);
        if (sms.size() != 1 || sms.first().kind != Kind::SuccessTag)
            return QString();
        // The key returned is the SMS captcha's, not the image's. The code itself is read from the
        // sandbox log by smsCode.
        return sms.first().json()["captcha_key"].text();
    }

    // The first order of the list group for which `wanted` holds, paging as the order list does.
    std::optional<OrderList> findOrder(const QString &group,
                                       const std::function<bool(const OrderList &)> &wanted)
    {
        // Looks at no more than 20 pages. A page with other than one callback, or with a result
        // that is not a list, stops the search. Asking past the last page gives an invalid result
        // (see orderLists), so the search ends there.
        for (qint64 page = 1; page <= 20; ++page) {
            const QList<Call> calls = run<OrderListOperation>(RequestParams::orderGetList(group, page));
            if (calls.size() != 1 || !holds<QList<OrderList>>(calls.first().result))
                return std::nullopt;
            // The first match in page order is returned.
            for (const OrderList &order : calls.first().result.value<QList<OrderList>>()) {
                if (wanted(order))
                    return order;
            }
        }
        return std::nullopt;
    }

    // Anything other than exactly one callback gives a default OrderList, whose empty fields then
    // fail the caller's comparisons.
    OrderList orderDetail(const JsonValue &orderId)
    {
        const QList<Call> calls = run<OrderInfoOperation>(RequestParams::orderGet(orderId));
        return calls.size() == 1 ? calls.first().result.value<OrderList>() : OrderList();
    }

    // Same shape as orderDetail, built with IdSource::Stored. After a sign-in as another shop it
    // returns that shop's record.
    ShopInfo shop()
    {
        const QList<Call> calls = run<ShopInfoOperation>(RequestParams::shopGet(IdSource::Stored));
        return calls.size() == 1 ? calls.first().result.value<ShopInfo>() : ShopInfo();
    }

private slots:
    // The order matters. The isolated state is checked first so no other stored state is touched,
    // and the current Config is saved before it is replaced.
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        m_savedConfig = Config::current();

        m_server = std::make_unique<SandboxServer>(testOptions(&m_log));
        // A zero result counts as a failed start and is reported with the server's error text.
        QVERIFY2(m_server->start(0) != 0, qPrintable(m_server->errorText()));

        // Starts from the defaults rather than the current Config, so only the endpoint differs
        // from a clean configuration.
        Config config = Config::defaults();
        config.endpoint = m_server->endpoint();
        Config::setCurrent(config);
    }

    void cleanupTestCase()
    {
        // The server goes first, then the saved Config is restored.
        m_server.reset();
        Config::setCurrent(m_savedConfig);
    }

    // Every test starts from fresh demo data, with the demo shop signed in through the sign-in request.
    void init()
    {
        // Each test gets fresh demo data and an empty SMS log.
        m_server->service().reset();
        m_log.clear();
        UserDefaults &defaults = UserDefaults::standard();
        // Removing these stored keys makes the sign-in below start from nothing, so no session
        // from a previous test can carry over.
        for (const QString &key :
             {UserDefaults::ShopIdKey, UserDefaults::ShopSessionKey, UserDefaults::SessionExpireTimeKey,
              UserDefaults::ShopInfoKey, UserDefaults::PushTokenKey})
            defaults.remove(key);
        // Every test function therefore begins signed in as the demo shop, with a stored session.
        const QList<Call> calls = signIn(SandboxService::DemoPhone, demoPassword());
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(!NSUtil::shop_Session().isEmpty());
    }

    // The sign-in stores the shop's identity and a fresh session, the session in the credential store
    // only; a wrong password is refused with the service's reason and leaves the stored sign-in alone.
    void signInStoresTheSession()
    {
        // The session from init's sign-in. The second sign-in must replace it with a different
        // one.
        const QString first = NSUtil::shop_Session();
        QList<Call> calls = signIn(SandboxService::DemoPhone, demoPassword());
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(holds<UserInfo>(calls.first().result));
        const UserInfo user = calls.first().result.value<UserInfo>();
        QCOMPARE(user.shop_id.text(), QString::number(DemoData::DemoShopId));
        QCOMPARE(NSUtil::shop_Id(), user.shop_id.text());
        QCOMPARE(NSUtil::shop_Session(), user.shop_session.text());
        QVERIFY(user.shop_session.text().size() >= 32);
        QVERIFY(user.shop_session.text() != first);
        // The expiry time is stored as the answer gave it, and it must parse in the yyyy-MM-dd
        // HH:mm:ss form.
        QCOMPARE(UserDefaults::standard().value(UserDefaults::SessionExpireTimeKey).text(),
                 user.session_expire_time.text());
        QVERIFY(QDateTime::fromString(user.session_expire_time.text(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid());

        // sync flushes the defaults to their file before the raw bytes are read.
        UserDefaults::standard().sync();
        // Neither the defaults file nor the sealed secrets file may hold the session as plain
        // UTF-8 text.
        for (const QString &path :
             {UserDefaults::standard().fileName(), m_state.sealedSecrets()->sealedFilePath()}) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QVERIFY2(!file.readAll().contains(user.shop_session.text().toUtf8()), qPrintable(path));
        }

        // After a refused sign-in, the stored id and session must still be those of the successful
        // one above.
        calls = signIn(SandboxService::DemoPhone, QStringLiteral("not-the-password"));
        EXPECT_ONE(calls, Kind::Fail);
        QVERIFY2(hasHan(calls.first().message), qPrintable(describe(calls)));
        QCOMPARE(NSUtil::shop_Session(), user.shop_session.text());
        QCOMPARE(NSUtil::shop_Id(), user.shop_id.text());
    }

    // Requests the service refuses before any method runs: a body signed with another secret, an
    // expired session and a session replaced by a later sign-in.
    void refusals_data()
    {
        // road picks how the request is spoiled before it is sent.
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("dropClass"); // StatsOperation (drops failures) instead of OrderListOperation
        QTest::addColumn<QString>("expected"); // "opFail", "nothing" or the code sent to opFailForErrorCode

        // Under a bad signature, the order list reports Fail while the stats class drops it. The
        // two session cases reach FailForErrorCode with the service's code whatever the class.
        QTest::newRow("bad signature") << "bad signature" << false << "opFail";
        QTest::newRow("bad signature, drop class") << "bad signature" << true << "nothing";
        QTest::newRow("expired session") << "expired" << false << "20026";
        QTest::newRow("expired session, drop class") << "expired" << true << "20026";
        QTest::newRow("replaced session") << "replaced" << false << "20027";
        QTest::newRow("replaced session, drop class") << "replaced" << true << "20027";
    }

    void refusals()
    {
        QFETCH(QString, road);
        QFETCH(bool, dropClass);
        QFETCH(QString, expected);

        // Built now, with the session stored now.
        const JsonObject params = dropClass ? RequestParams::statsShop(IdSource::Stored)
                                            : RequestParams::orderGetList(QStringLiteral("10,20,30"), 1);
        // The guard restores the Config if a check returns early. The explicit restore at the next
        // use comes before the follow-up request, which needs the right secret.
        const Config config = Config::current();
        const auto restore = qScopeGuard([config] { Config::setCurrent(config); });
        if (road == QLatin1String("bad signature")) {
            Config otherSecret = config;
            // Signs the body with a different secret, so the service's signature check fails. The
            // check below confirms this literal really differs from the configured secret.
            otherSecret.signSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
            QVERIFY(otherSecret.signSecret != config.signSecret);
            Config::setCurrent(otherSecret);
        } else if (road == QLatin1String("expired")) {
            // Asks the sandbox to expire the session now stored. It answers with expired equal to
            // 1 when it did.
            const JsonObject session{{"shop_session", NSUtil::shop_Session()}};
            QCOMPARE(sim(QStringLiteral("expire_session"), session)["expired"].intReading(), qint64(1));
        } else {
            // A later sign-in issues a new session, so params built above carry a session that has
            // been replaced.
            EXPECT_ONE(signIn(SandboxService::DemoPhone, demoPassword()), Kind::Success);
        }

        const QList<Call> calls = dropClass ? run<StatsOperation>(params) : run<OrderListOperation>(params);
        Config::setCurrent(config);
        // The dropping class gives no callback at all. The sandbox's call log still shows which
        // errcode it answered stats.shop with.
        if (expected == QLatin1String("nothing")) {
            QVERIFY2(calls.isEmpty(), qPrintable(describe(calls)));
            QCOMPARE(lastErrcode(QStringLiteral("stats.shop")), qint64(10003));
        } else if (expected == QLatin1String("opFail")) {
            EXPECT_ONE(calls, Kind::Fail);
            QVERIFY2(hasHan(calls.first().message), qPrintable(describe(calls)));
        } else {
            EXPECT_ONE(calls, Kind::FailForErrorCode);
            QCOMPARE(calls.first().code, expected.toLongLong());
        }

        // A request built afresh: refused again after the expiry, answered otherwise.
        const QList<Call> fresh = run<StatsOperation>(RequestParams::statsShop(IdSource::Stored));
        EXPECT_ONE(fresh, road == QLatin1String("expired") ? Kind::FailForErrorCode : Kind::Success);
    }

    // The shop record (saved for later launches), the shop types, the platforms and their binding.
    void shopAndPlatforms()
    {
        // Asks for the shop by the Accessor id source. A successful answer is also saved for later
        // launches, which the next lines read back.
        QList<Call> calls = run<ShopInfoOperation>(RequestParams::shopGet(IdSource::Accessor));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(holds<ShopInfo>(calls.first().result));
        const ShopInfo info = calls.first().result.value<ShopInfo>();
        QCOMPARE(info.shop_id.text(), QString::number(DemoData::DemoShopId));
        QCOMPARE(info.shop_phone.text(), SandboxService::DemoPhone);
        QVERIFY(!info.shop_name.text().isEmpty());
        QVERIFY(!info.valid_balance.text().isEmpty());
        QVERIFY(!info.logic_type.text().isEmpty());
        // branch_name is null in the answer. The saved copy leaves the key out entirely.
        QVERIFY(info.branch_name.isEmptyValue()); // null in the answer
        const std::optional<JsonValue> saved = ShopInfo::getShopInfo();
        QVERIFY(saved);
        QCOMPARE((*saved)["shop_name"], info.shop_name);
        QVERIFY(!saved->toObject().contains(QStringLiteral("branch_name")));

        // The shop types arrive as an object mapping keys to titles. Every key and every title
        // must be non-empty.
        calls = run<ShopTypeOperation>(RequestParams::shopGetType());
        EXPECT_ONE(calls, Kind::Success);
        const JsonValue types = calls.first().json();
        QVERIFY(types.isObject() && !types.toObject().isEmpty());
        for (const auto &[key, title] : types.toObject())
            QVERIFY2(!key.isEmpty() && !title.text().isEmpty(), qPrintable(key));

        // The full platform list answers with a tag equal to the class name.
        calls = run<PlatformAllOperation>(RequestParams::platformGetAll());
        EXPECT_ONE(calls, Kind::SuccessTag);
        QCOMPARE(calls.first().tag, std::optional<QString>(QStringLiteral("PlatformAllOperation")));
        QVERIFY(holds<QList<PlatformInfo>>(calls.first().result));
        const QList<PlatformInfo> all = calls.first().result.value<QList<PlatformInfo>>();
        QVERIFY(all.size() >= 3);

        // nullopt for any answer that is not one Success holding a platform list. An empty list is
        // still a valid result, which the end of the test relies on.
        auto bound = [&](IdSource source) {
            const QList<Call> own = run<PlatformOPeration>(RequestParams::platformGetList(source));
            return own.size() == 1 && own.first().kind == Kind::Success &&
                           holds<QList<PlatformInfo>>(own.first().result)
                       ? std::optional(own.first().result.value<QList<PlatformInfo>>())
                       : std::nullopt;
        };
        const std::optional<QList<PlatformInfo>> before = bound(IdSource::Stored);
        QVERIFY(before && !before->isEmpty());
        // Both id sources must give the same bound platforms.
        QCOMPARE(platformIds(*bound(IdSource::Accessor)), platformIds(*before));

        // Bind two others, their ids as the service gave them.
        QList<JsonValue> chosen;
        // Picks the first two platforms not yet bound, passing their ids as the JsonValues the
        // service gave them.
        for (const PlatformInfo &platform : all) {
            if (!platformIds(*before).contains(platform.platform_id.text()) && chosen.size() < 2)
                chosen << platform.platform_id;
        }
        QCOMPARE(chosen.size(), 2);
        // Binding replaces the set rather than adding to it: afterwards the bound list is exactly
        // the two chosen, in that order.
        calls = run<BindPlatformOperation>(RequestParams::platformBind(chosen));
        EXPECT_ONE(calls, Kind::SuccessTag);
        // Success carries no result and an empty tag string, which is not the same as an absent
        // tag.
        QVERIFY(!calls.first().result.isValid());
        QCOMPARE(calls.first().tag, std::optional<QString>(QString()));
        const std::optional<QList<PlatformInfo>> after = bound(IdSource::Stored);
        QVERIFY(after);
        QCOMPARE(platformIds(*after), (QStringList{chosen[0].text(), chosen[1].text()}));

        // Bound to none: an empty list, not nothing.
        EXPECT_ONE(run<BindPlatformOperation>(RequestParams::platformBind({})), Kind::SuccessTag);
        // The list comes back present but empty.
        const std::optional<QList<PlatformInfo>> none = bound(IdSource::Stored);
        QVERIFY(none);
        QVERIFY(none->isEmpty());
    }

    // Sending: a batch of two platform orders, found again by the search; an off-line order for a
    // chosen courier; the receiver's known addresses; a refused off-line order.
    void sendOrders()
    {
        // The third constructor argument reaches the answer as is_collect. In newest-first order
        // the second row comes first, and the amount "8" is returned as "8.00".
        const QList<OrderInfo> rows = {OrderInfo(QStringLiteral("E2E-0001"), QStringLiteral("12.50"), 1),
                                       OrderInfo(QStringLiteral("E2E-0002"), QStringLiteral("8"), 2)};
        QList<Call> calls = run<SendOrderOperation>(RequestParams::orderAddList(JsonValue(), rows));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(holds<QString>(calls.first().result));
        // The result is the service's own success text.
        QCOMPARE(calls.first().result.toString(), QStringLiteral("发单成功"));

        // An order number prefix shared by both rows, searched over today only. The expected
        // totals are therefore 2 orders on 1 page.
        SearchInfo search;
        search.start_date = shanghaiDay();
        search.end_date = shanghaiDay();
        search.order_no = QStringLiteral("E2E-000");
        calls = run<OrderListOperation>(RequestParams::orderSearch(search, 1));
        EXPECT_ONE(calls, Kind::SuccessTotalPages);
        QCOMPARE(calls.first().total, qint64(2));
        QCOMPARE(calls.first().pages, qint64(1));
        const QList<OrderList> batch = calls.first().result.value<QList<OrderList>>();
        QCOMPARE(texts(batch, &OrderList::serial_number), QStringList({"E2E-0002", "E2E-0001"}));
        QCOMPARE(texts(batch, &OrderList::actual_amount), QStringList({"8.00", "12.50"}));
        QCOMPARE(texts(batch, &OrderList::is_collect), QStringList({"2", "1"}));
        QCOMPARE(texts(batch, &OrderList::order_status), QStringList({"10", "10"}));
        QCOMPARE(texts(batch, &OrderList::platform_id), QStringList({"1", "1"}));
        // batch[0] is E2E-0002. A freshly sent order has is_retry 1.
        QCOMPARE(batch[0].is_retry, qint64(1));

        calls = run<SwitchCouriersOperation>(RequestParams::courierGetList());
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(holds<QList<CourierInfo>>(calls.first().result));
        const QList<CourierInfo> couriers = calls.first().result.value<QList<CourierInfo>>();
        QVERIFY(!couriers.isEmpty());
        // The first courier listed is the one named in the off-line form.
        const CourierInfo courier = couriers.first();
        QVERIFY(!courier.courier_name.text().isEmpty());

        RequestParams::OffLineOrderFields form;
        form.actual_amount = QStringLiteral("25.5");
        form.is_collect = 1;
        form.receive_phone = QStringLiteral("13512346789");
        form.address = QStringLiteral("深圳市南山区科技园南区");
        form.remark = QStringLiteral("少放辣");
        form.chosenCourierId = courier.courier_id;
        // geocoded marks that the latitude and longitude below are sent along.
        form.geocoded = true;
        form.latitude = 22.540503;
        form.longitude = 113.934528;
        calls = run<OffLineOperation>(RequestParams::orderAdd(form));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(!calls.first().result.isValid());

        // Newest first on the pending tab, taken by the chosen courier at once.
        calls = run<OrderListOperation>(RequestParams::orderGetList(QStringLiteral("10,20,30"), 1));
        EXPECT_ONE(calls, Kind::SuccessTotalPages);
        // value(0) gives a default order on an empty list, so the checks below fail rather than
        // crash.
        const OrderList newest = calls.first().result.value<QList<OrderList>>().value(0);
        QCOMPARE(newest.receive_phone.text(), form.receive_phone);
        QCOMPARE(newest.address.text(), form.address);
        QCOMPARE(newest.remark.text(), form.remark);
        // "25.5" comes back formatted with two decimals, like 8.00 above.
        QCOMPARE(newest.actual_amount.text(), QStringLiteral("25.50"));
        QCOMPARE(newest.order_status.text(), QStringLiteral("20"));
        QCOMPARE(newest.courier_name.text(), courier.courier_name.text());

        // The search by the phone's tail finds it.
        SearchInfo byTail;
        // The range runs from yesterday to today. Every result must end in the four digits, and
        // the new order must be among them.
        byTail.start_date = shanghaiDay(-1);
        byTail.end_date = shanghaiDay();
        byTail.phone_no = QStringLiteral("6789");
        calls = run<OrderListOperation>(RequestParams::orderSearch(byTail, 1));
        EXPECT_ONE(calls, Kind::SuccessTotalPages);
        const QList<OrderList> found = calls.first().result.value<QList<OrderList>>();
        QVERIFY(texts(found, &OrderList::order_id).contains(newest.order_id.text()));
        for (const OrderList &order : found)
            QVERIFY(order.receive_phone.text().endsWith(QStringLiteral("6789")));

        // Success arrives as SuccessTag with the tag absent (nullopt), unlike the empty tag string
        // of the bind call. The first known address is the one just used.
        calls = run<OrderAddressOperation>(RequestParams::orderGetAddress(form.receive_phone));
        EXPECT_ONE(calls, Kind::SuccessTag);
        QCOMPARE(calls.first().tag, std::nullopt);
        QVERIFY(holds<QStringList>(calls.first().result));
        QCOMPARE(calls.first().result.toStringList().value(0), form.address);
        // A phone the service has not seen: no addresses, no callback.
        calls = run<OrderAddressOperation>(RequestParams::orderGetAddress(QStringLiteral("10000000000")));
        // A phone with no addresses gives no callback, although the sandbox's call log shows it
        // answered the method with errcode 10000.
        QVERIFY2(calls.isEmpty(), qPrintable(describe(calls)));
        QCOMPARE(lastErrcode(QStringLiteral("order.get_address")), qint64(10000));

        // Refused by the service: its reason reaches the form.
        form.address.clear();
        calls = run<OffLineOperation>(RequestParams::orderAdd(form));
        EXPECT_ONE(calls, Kind::Fail);
        QVERIFY2(hasHan(calls.first().message), qPrintable(describe(calls)));
    }

    // The order list's three tabs and the search results, paged to the last page and past it.
    void orderLists_data()
    {
        QTest::addColumn<QString>("group"); // empty: the search of the last seven days
        QTest::addColumn<int>("pageSize");

        // The tabs use 10 orders per page and the search 20, as the pageSize column states.
        QTest::newRow("waiting, in delivery") << StateGroups[0] << 10;
        QTest::newRow("finished") << StateGroups[1] << 10;
        QTest::newRow("cancelled") << StateGroups[2] << 10;
        QTest::newRow("search") << QString() << 20;
    }

    void orderLists()
    {
        QFETCH(QString, group);
        QFETCH(int, pageSize);

        SearchInfo search;
        // Days -6 through 0 inclusive make the seven days the search covers.
        search.start_date = shanghaiDay(-6);
        search.end_date = shanghaiDay();
        auto page = [&](qint64 number) {
            return group.isEmpty() ? run<OrderListOperation>(RequestParams::orderSearch(search, number))
                                   : run<OrderListOperation>(RequestParams::orderGetList(group, number));
        };
        // A search may return any status of the three tabs, so their filters are joined into one
        // comma list and split into single codes.
        const QStringList states = group.isEmpty() ? StateGroups.join(u',').split(u',') : group.split(u',');

        QList<Call> calls = page(1);
        EXPECT_ONE(calls, Kind::SuccessTotalPages);
        const qint64 total = calls.first().total;
        const qint64 pages = calls.first().pages;
        QVERIFY(total > 0);
        // Ceiling division. A total of 23 with 10 per page gives (23 + 9) / 10 = 3 pages.
        QCOMPARE(pages, (total + pageSize - 1) / pageSize);
        QList<OrderList> orders = calls.first().result.value<QList<OrderList>>();
        // The first page is full unless the whole total fits on it.
        QCOMPARE(orders.size(), qMin<qint64>(total, pageSize));
        for (const OrderList &order : orders) {
            QVERIFY2(states.contains(order.order_status.text()), qPrintable(order.order_status.text()));
            QVERIFY(!order.order_id.text().isEmpty());
            QCOMPARE(order.shop_id.text(), QString::number(DemoData::DemoShopId));
        }

        calls = page(pages);
        EXPECT_ONE(calls, Kind::SuccessTotalPages);
        orders = calls.first().result.value<QList<OrderList>>();
        // The last page holds what is left. A total of 23 gives 23 - 2 * 10 = 3 orders; a total of
        // 20 gives a full last page of 10.
        QCOMPARE(orders.size(), total - (pages - 1) * pageSize);
        QCOMPARE(calls.first().total, total);

        // Past the last page: nothing as the list, the same figures.
        calls = page(pages + 1);
        EXPECT_ONE(calls, Kind::SuccessTotalPages);
        QVERIFY(!calls.first().result.isValid());
        QCOMPARE(calls.first().total, total);
        QCOMPARE(calls.first().pages, pages);
    }

    // Following an order: its detail, a re-send accepted once, a cancel accepted once.
    void followOrders()
    {
        // A waiting order that has not been re-sent. After the re-send below its is_retry becomes
        // 2.
        const std::optional<OrderList> waiting = findOrder(StateGroups[0], [](const OrderList &o) {
            return o.order_status.text() == "10" && o.is_retry == 1;
        });
        QVERIFY(waiting);

        QList<Call> calls = run<OrderInfoOperation>(RequestParams::orderGet(waiting->order_id));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(holds<OrderList>(calls.first().result));
        const OrderList detail = calls.first().result.value<OrderList>();
        QCOMPARE(detail.order_id.text(), waiting->order_id.text());
        QCOMPARE(detail.serial_number.text(), waiting->serial_number.text());
        QCOMPARE(detail.order_status_title.text(), QStringLiteral("待取单"));
        // order_sn must be exactly 16 digits.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{16}$")).match(detail.order_sn.text()).hasMatch());
        QVERIFY(!detail.create_time.text().isEmpty());

        // The re-send answers with the service's text as its tag and no result.
        calls = run<ReAssignOperation>(RequestParams::shopReassign(IdSource::Accessor, waiting->order_id));
        EXPECT_ONE(calls, Kind::SuccessTag);
        QVERIFY(!calls.first().result.isValid());
        QCOMPARE(calls.first().tag, std::optional<QString>(QStringLiteral("重发订单成功")));
        QCOMPARE(orderDetail(waiting->order_id).is_retry, qint64(2));
        // Re-sent already: the service says no ("data" false) and nothing shows.
        calls = run<ReAssignOperation>(RequestParams::shopReassign(IdSource::Stored, waiting->order_id));
        QVERIFY2(calls.isEmpty(), qPrintable(describe(calls)));
        QCOMPARE(lastErrcode(QStringLiteral("shop.reassign")), qint64(10000));

        // Cancel type 2. The detail afterwards shows status 99, with a cancel title and a cancel
        // time filled in.
        calls = run<CancleOrderOPeration>(RequestParams::orderCancel(waiting->order_id, 2));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(!calls.first().result.isValid());
        const OrderList cancelled = orderDetail(waiting->order_id);
        QCOMPARE(cancelled.order_status.text(), QStringLiteral("99"));
        QVERIFY(!cancelled.cancel_type_title.text().isEmpty());
        QVERIFY(!cancelled.cancel_time.text().isEmpty());
        // A second cancel is refused with the service's reason.
        calls = run<CancleOrderOPeration>(RequestParams::orderCancel(waiting->order_id, 1));
        EXPECT_ONE(calls, Kind::Fail);
        QVERIFY2(hasHan(calls.first().message), qPrintable(describe(calls)));
    }

    // Today's figures (from the send tab and from the statistics screen) and a range of days; a new
    // order counts at once.
    void statistics()
    {
        // nullopt unless exactly one callback arrived holding StatsInfo, so a later QVERIFY can
        // report the failure.
        auto figures = [&](const JsonObject &params) {
            const QList<Call> calls = run<StatsOperation>(params);
            return calls.size() == 1 && holds<StatsInfo>(calls.first().result)
                       ? std::optional(calls.first().result.value<StatsInfo>())
                       : std::nullopt;
        };
        const std::optional<StatsInfo> today = figures(RequestParams::statsShop(IdSource::Stored));
        QVERIFY(today);
        // The day's total must equal the sum of the five state counts.
        const qint64 total = today->total_order_number.intReading();
        QCOMPARE(total, today->total_new_number.intReading() + today->total_confirm_number.intReading() +
                            today->total_delivery_number.intReading() +
                            today->total_finish_number.intReading() +
                            today->total_cancel_number.intReading());
        QVERIFY(total > 0);
        // Compared in cents so that decimal text is not compared as floats.
        QVERIFY(cents(today->total_collect_amount) <= cents(today->total_order_amount));

        const std::optional<StatsInfo> week =
            figures(RequestParams::statsShopHistory(shanghaiDay(-6), shanghaiDay()));
        QVERIFY(week);
        // Seven days must hold more orders than today alone.
        QVERIFY(week->total_order_number.intReading() > total);
        // Without both dates the history asks for today.
        const std::optional<StatsInfo> noRange =
            figures(RequestParams::statsShopHistory(shanghaiDay(-6), {}));
        QVERIFY(noRange);
        QCOMPARE(noRange->total_order_number.intReading(), total);

        // One new order of 30 with is_collect 2. Straight after it, the total and the new-order
        // count each rise by 1 and the order amount by 30 * 100 = 3000 cents.
        EXPECT_ONE(run<SendOrderOperation>(RequestParams::orderAddList(
                       JsonValue(), {OrderInfo(QStringLiteral("E2E-STAT"), QStringLiteral("30"), 2)})),
                   Kind::Success);
        // This time the figures are fetched by the Accessor id source, the way the send tab asks
        // for them.
        const std::optional<StatsInfo> sendTab = figures(RequestParams::statsShop(IdSource::Accessor));
        QVERIFY(sendTab);
        QCOMPARE(sendTab->total_order_number.intReading(), total + 1);
        QCOMPARE(sendTab->total_new_number.intReading(), today->total_new_number.intReading() + 1);
        QCOMPARE(cents(sendTab->total_order_amount), cents(today->total_order_amount) + 3000);
    }

    // The balance records of a day, a withdrawal (once a day) and top-ups through both payment services.
    void balanceAndTopUp()
    {
        QList<Call> calls = run<BalanceOperation>(RequestParams::balanceGetList(shanghaiDay(), 1));
        EXPECT_ONE(calls, Kind::Success);
        // For this class json() returns the whole envelope, so errcode and the paged data are read
        // from it directly.
        const JsonValue envelope = calls.first().json();
        QCOMPARE(envelope["errcode"].intReading(), qint64(10000));
        const std::optional<QList<BalanceInfo>> records =
            BalanceInfo::arrayFromArray(envelope["data"]["list"]);
        QVERIFY(records);
        // The first page holds 10 records, and at least 3 pages exist. Every record must be dated
        // today.
        QCOMPARE(records->size(), 10);
        QVERIFY(envelope["data"]["pages"].intReading() >= 3);
        QVERIFY(!envelope["data"]["spend_amount"].text().isEmpty());
        for (const BalanceInfo &record : *records) {
            QVERIFY(record.create_time.text().startsWith(shanghaiDay()));
            QVERIFY(!record.balance_type_title.text().isEmpty());
        }

        // A withdrawal of 10.00 moves 1000 cents from the valid balance to the frozen one.
        const ShopInfo before = shop();
        calls = run<WithdrawCashOperation>(RequestParams::balanceWithdraw(QStringLiteral("10.00")));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(!calls.first().result.isValid());
        ShopInfo after = shop();
        QCOMPARE(cents(after.valid_balance), cents(before.valid_balance) - 1000);
        QCOMPARE(cents(after.frozen_balance), cents(before.frozen_balance) + 1000);
        // A second withdrawal on the same day is refused, and the message must contain the
        // service's once-a-day text.
        calls = run<WithdrawCashOperation>(RequestParams::balanceWithdraw(QStringLiteral("1")));
        EXPECT_ONE(calls, Kind::Fail);
        QVERIFY2(calls.first().message.value_or(QString()).contains(QStringLiteral("每日只能提现一次")),
                 qPrintable(describe(calls)));

        // The wallet: the payment number and the order text; finished once the payment is settled.
        calls = run<PayOperation>(
            RequestParams::payAdd(QStringLiteral("300"), RequestParams::PayChannel::Wallet));
        EXPECT_ONE(calls, Kind::SuccessTag);
        QCOMPARE(calls.first().tag, std::optional<QString>(QStringLiteral("pay")));
        // The wallet answer carries pay_sn and request text that names that number and the amount
        // formatted as 300.00.
        const JsonValue payData = calls.first().json()["data"];
        const QString paySn = payData["pay_sn"].text();
        QVERIFY(!paySn.isEmpty());
        QVERIFY(payData["request"].text().contains(QStringLiteral("out_trade_no=\"%1\"").arg(paySn)));
        QVERIFY(payData["request"].text().contains(QStringLiteral("total_fee=\"300.00\"")));

        // Returns the check's JSON text, or a description of whatever arrived instead, so that
        // QCOMPARE prints the unexpected callbacks.
        auto finished = [&] {
            const QList<Call> check = run<CheckPayResultOperation>(RequestParams::payGet(paySn));
            return check.size() == 1 && check.first().kind == Kind::SuccessTag &&
                           check.first().tag == QStringLiteral("check_pay_result")
                       ? check.first().json().text()
                       : QStringLiteral("unexpected: ") + describe(check);
        };
        // The check reads "0" before settlement. The /sim/pay call settles the payment as paid,
        // after which it reads "1".
        QCOMPARE(finished(), QStringLiteral("0"));
        QVERIFY(sim(QStringLiteral("pay"), JsonObject{{"pay_sn", paySn}, {"outcome", "paid"}})["ok"]
                    .boolReading());
        QCOMPARE(finished(), QStringLiteral("1"));
        // The top-up of 300 adds 30000 cents to the balance left after the withdrawal.
        QCOMPARE(cents(shop().valid_balance), cents(after.valid_balance) + 30000);

        // The messaging app: "data" alone, with the order for the app.
        calls = run<WXPayOperation>(
            RequestParams::payAdd(QStringLiteral("100"), RequestParams::PayChannel::Messaging));
        // This channel answers with plain Success, and json() is the data object itself.
        EXPECT_ONE(calls, Kind::Success);
        const JsonValue wx = calls.first().json();
        QVERIFY(!wx["pay_sn"].text().isEmpty());
        // Each field the messaging app needs for its order must be present and non-empty.
        for (const char *key : {"partnerid", "prepayid", "noncestr", "timestamp", "package", "sign"})
            QVERIFY2(!wx["request"][QString::fromLatin1(key)].text().isEmpty(), key);
    }

    // Registration: image captcha, SMS code, shop details; the new shop signs in.
    void registration()
    {
        const QString phone = QStringLiteral("13712340001");
        QList<Call> calls = run<RegisterFirstOperation>(RequestParams::captchaImage(60, 30));
        EXPECT_ONE(calls, Kind::Success);
        const QString imageKey = calls.first().json()["captcha_key"].text();
        QVERIFY(!imageKey.isEmpty());
        // The captcha picture arrives as base64 text and must decode into a valid PNG image.
        QImage picture;
        QVERIFY(picture.loadFromData(
            QByteArray::fromBase64(calls.first().json()["captcha_base64"].text().toLatin1()), "PNG"));
        QVERIFY(!picture.isNull());
        const QString code = imageCode(imageKey);
        QVERIFY(!code.isEmpty());

        // A wrong image code: the reason reaches the phone step.
        const QString wrong = code == QLatin1String("0000") ? QStringLiteral("1111") : QStringLiteral("0000");
        calls = run<RegisterSecondOperation>(RequestParams::captchaSmsChecked(phone, imageKey, wrong),
                                             asPhoneStep);
        EXPECT_ONE(calls, Kind::Fail);
        QVERIFY2(hasHan(calls.first().message), qPrintable(describe(calls)));

        calls = run<RegisterSecondOperation>(RequestParams::captchaSmsChecked(phone, imageKey, code),
                                             asPhoneStep);
        EXPECT_ONE(calls, Kind::SuccessTag);
        // The SMS step answers SuccessTag with no tag. Its key is the one the shop details must
        // carry.
        QCOMPARE(calls.first().tag, std::nullopt);
        const QString smsKey = calls.first().json()["captcha_key"].text();
        QVERIFY(!smsKey.isEmpty());
        // The SMS code is read from the sandbox log, which init cleared for this test.
        const QString sms = smsCode(phone);
        QVERIFY(!sms.isEmpty());

        calls = run<ShopTypeOperation>(RequestParams::shopGetType());
        EXPECT_ONE(calls, Kind::Success);
        RequestParams::ShopAddFields details;
        details.captcha_key = smsKey;
        details.captcha_content = sms;
        details.shop_name = QStringLiteral("新开张面馆");
        details.shop_phone = QStringLiteral("0755-26001234");
        details.new_password = QStringLiteral("noodle2016");
        details.repeat_password = QStringLiteral("noodle2016");
        details.shop_operator_name = QStringLiteral("刘师傅");
        details.address = QStringLiteral("深圳市南山区后海大道1号");
        details.city = QStringLiteral("深圳市");
        details.latitude = RequestParams::formatF(22.52);
        details.longitude = RequestParams::formatF(113.94);
        details.day_total = QStringLiteral("50");
        // The shop type is the first key of the shop-type answer fetched just above.
        details.type = calls.first().json().toObject().keys().value(0);
        calls = run<RegisterEndOperation>(RequestParams::shopAdd(details));
        EXPECT_ONE(calls, Kind::Success);

        // Signing in with the new phone stores the new shop's id, so shop() now returns the
        // registered shop's record.
        EXPECT_ONE(signIn(phone, details.new_password), Kind::Success);
        QVERIFY(NSUtil::shop_Id() != QString::number(DemoData::DemoShopId));
        const ShopInfo registered = shop();
        QCOMPARE(registered.shop_name.text(), details.shop_name);
        QCOMPARE(registered.shop_phone.text(), details.shop_phone);
    }

    // A forgotten password reset through the captcha steps, then a password change; each new password
    // signs in and the old one no longer does.
    void passwords()
    {
        const QString phone = SandboxService::DemoPhone;
        // askSmsCode runs both captcha steps, and the SMS code is then read from the log.
        const QString smsKey = askSmsCode(phone);
        QVERIFY(!smsKey.isEmpty());
        const QString sms = smsCode(phone);
        QVERIFY(!sms.isEmpty());

        // The wrong SMS code is chosen the same way as the wrong image code during registration,
        // so it always differs from the real one.
        const QString wrong =
            sms == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        QList<Call> calls = run<UpdateMiOperation>(RequestParams::shopForgetPassword(
            phone, smsKey, wrong, QStringLiteral("reset2016"), QStringLiteral("reset2016")));
        EXPECT_ONE(calls, Kind::Fail);
        QCOMPARE(calls.first().message, std::optional<QString>(QStringLiteral("验证码有误")));
        calls = run<UpdateMiOperation>(RequestParams::shopForgetPassword(
            phone, smsKey, sms, QStringLiteral("reset2016"), QStringLiteral("reset2016")));
        EXPECT_ONE(calls, Kind::Success);
        // After the reset the demo password is refused. The sign-in with the new password stores
        // the session the password change below relies on.
        EXPECT_ONE(signIn(phone, demoPassword()), Kind::Fail);
        EXPECT_ONE(signIn(phone, QStringLiteral("reset2016")), Kind::Success);

        // The change checks the old password: a wrong one is refused with the service's text.
        calls = run<ModifyPasswordOperation>(RequestParams::shopChangePassword(
            QStringLiteral("not-the-password"), QStringLiteral("better2016"), QStringLiteral("better2016")));
        EXPECT_ONE(calls, Kind::Fail);
        QVERIFY2(hasHan(calls.first().message), qPrintable(describe(calls)));
        calls = run<ModifyPasswordOperation>(RequestParams::shopChangePassword(
            QStringLiteral("reset2016"), QStringLiteral("better2016"), QStringLiteral("better2016")));
        EXPECT_ONE(calls, Kind::Success);
        // Once changed, only the newest password signs in.
        EXPECT_ONE(signIn(phone, QStringLiteral("reset2016")), Kind::Fail);
        EXPECT_ONE(signIn(phone, QStringLiteral("better2016")), Kind::Success);
    }

    // Messages with their detail, feedback, the push token and the version check.
    void messagesAndMore()
    {
        // Messages come 20 to a page. The page count is the ceiling of total / 20, and more than
        // one page exists.
        QList<Call> calls = run<MessageOperation>(RequestParams::messageGetList(1));
        EXPECT_ONE(calls, Kind::SuccessTotalPages);
        QVERIFY(holds<QList<MessageInfo>>(calls.first().result));
        const QList<MessageInfo> messages = calls.first().result.value<QList<MessageInfo>>();
        QCOMPARE(messages.size(), 20);
        QVERIFY(calls.first().total > 20);
        QCOMPARE(calls.first().pages, (calls.first().total + 19) / 20);
        const MessageInfo first = messages.first();

        calls = run<MessageDetailOperation>(RequestParams::messageGet(first.message_id));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(holds<MessageInfo>(calls.first().result));
        const MessageInfo detail = calls.first().result.value<MessageInfo>();
        QCOMPARE(detail.message_id.text(), first.message_id.text());
        QCOMPARE(detail.title.text(), first.title.text());
        QVERIFY(!detail.content.text().isEmpty());
        // No such message: nothing.
        calls = run<MessageDetailOperation>(RequestParams::messageGet(JsonValue(QStringLiteral("999999"))));
        EXPECT_ONE(calls, Kind::Success);
        QVERIFY(!calls.first().result.isValid());

        const QString advice = QStringLiteral("希望增加夜间配送");
        calls = run<SubmitOpinionOperation>(RequestParams::adviceAdd(advice));
        EXPECT_ONE(calls, Kind::Success);
        // The sandbox's state records the feedback, with the content and the sending shop's id.
        const JsonValue state = sim(QStringLiteral("state"));
        QCOMPARE(state["advice"].at(0)["content"].text(), advice);
        QCOMPARE(state["advice"].at(0)["shop_id"].text(), QString::number(DemoData::DemoShopId));

        // A registration id the push side issued to a push kit.
        const std::optional<SandboxService::PushRegistration> kit =
            m_server->service().registerPushKit(m_server->service().options().config.pushAppKey);
        QVERIFY(kit);
        calls = run<PushTokenOperation>(RequestParams::shopUploadPushToken(kit->id));
        // A successful upload gives no callback, so storage is verified through the sandbox's
        // state. Every token entry is checked for the id and the demo shop.
        QVERIFY2(calls.isEmpty(), qPrintable(describe(calls)));
        bool stored = false;
        const JsonValue tokens = sim(QStringLiteral("state"))["push_tokens"];
        for (const JsonValue &token : tokens.toArray())
            stored |= token["token"].text() == kit->id &&
                      token["shop_id"].text() == QString::number(DemoData::DemoShopId);
        QVERIFY(stored);

        calls = run<UpdateOperation>(RequestParams::versionGet());
        // The version check answers with the tag "update" and an UpdateInfo result.
        EXPECT_ONE(calls, Kind::SuccessTag);
        QCOMPARE(calls.first().tag, std::optional<QString>(QStringLiteral("update")));
        QVERIFY(holds<UpdateInfo>(calls.first().result));
        const UpdateInfo update = calls.first().result.value<UpdateInfo>();
        QVERIFY(!update.version_id.text().isEmpty());
        QVERIFY(!update.update_app_version.text().isEmpty());
        QCOMPARE(update.update_app_type.text(), QStringLiteral("3"));
    }

    // Another shop's order: the detail drops the refusal, a cancel forwards it, and nothing changes.
    void anotherShopsOrderRefused()
    {
        // The second demo shop finds one of its own waiting orders, then the demo shop signs back
        // in.
        EXPECT_ONE(signIn(SandboxService::SecondDemoPhone, demoPassword()), Kind::Success);
        const std::optional<OrderList> foreign =
            findOrder(StateGroups[0], [](const OrderList &o) { return o.order_status.text() == "10"; });
        QVERIFY(foreign);
        EXPECT_ONE(signIn(SandboxService::DemoPhone, demoPassword()), Kind::Success);

        QList<Call> calls = run<OrderInfoOperation>(RequestParams::orderGet(foreign->order_id));
        // The detail gives no callback, while the sandbox's log shows errcode 30001 for order.get.
        // The re-send also gives none, but the cancel passes the refusal on as Fail.
        QVERIFY2(calls.isEmpty(), qPrintable(describe(calls)));
        QCOMPARE(lastErrcode(QStringLiteral("order.get")), qint64(30001));
        calls = run<ReAssignOperation>(RequestParams::shopReassign(IdSource::Accessor, foreign->order_id));
        QVERIFY2(calls.isEmpty(), qPrintable(describe(calls)));
        calls = run<CancleOrderOPeration>(RequestParams::orderCancel(foreign->order_id, 1));
        EXPECT_ONE(calls, Kind::Fail);
        QVERIFY2(hasHan(calls.first().message), qPrintable(describe(calls)));

        // Signed in as the owner again, the order must still be waiting, with its re-send count
        // unchanged.
        EXPECT_ONE(signIn(SandboxService::SecondDemoPhone, demoPassword()), Kind::Success);
        const OrderList own = orderDetail(foreign->order_id);
        QCOMPARE(own.order_status.text(), QStringLiteral("10"));
        QCOMPARE(own.is_retry, foreign->is_retry);
    }
};

// Creates the application object and runs every private slot in order. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestShopDay)
#include "tst_shopday.moc"
