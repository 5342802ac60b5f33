/*
 * Runs each of the 30 request classes against a FixtureServer that plays back scripted answers,
 * and records every callback its delegate receives through RecordingDelegate. kinds() gives each
 * class its call-site parameters, a factory and its failure handling. answers checks the method
 * and parameters the server received, and compares the callbacks against one line of text built by
 * describe. The other tests check what reaches UserDefaults: nothing from malformed or oversized
 * answers, the sign-in before its callback, and side effects even after the delegate is deleted.
 * init gives every test function a fresh server, points Config at it and stores a signed-in state.
 */
#include "config.h"
#include "fakeappstate.h"
#include "fixtureserver.h"
#include "isolatedstate.h"
#include "jsontestutil.h"
#include "nsutil.h"
#include "operations.h"
#include "qvjsonutility.h"
#include "recordingdelegate.h"
#include "requestparams.h"
#include "userdefaults.h"
#include "waituntil.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTest>

#include <functional>
#include <memory>

using Call = RecordingDelegate::Call;
using Kind = RecordingDelegate::Kind;

namespace {

// Compact JSON text of any value (scalars included).
QString jsonText(const JsonValue &value)
{
    // Wrapping the value in a one-element array lets scalars be written too; the brackets are then
    // cut off. For example, 5 is written as "[5]" and returned as "5".
    const std::optional<QString> text =
        QvJsonUtility::jsonValueFromObject(JsonValue(JsonValue::Array{value}));
    return text ? text->mid(1, text->size() - 2) : QStringLiteral("<unwritable>");
}

// Answer bodies.
QByteArray env(const QString &dataJson)
{
    // Wraps parsed data in the success envelope the service sends.
    return FixtureServer::envelope(parse(dataJson));
}
// Wraps a named fixture file's JSON in the success envelope.
QByteArray envFixture(const QString &name)
{
    return FixtureServer::envelope(fixture(name));
}
// An envelope with no data, carrying the given errcode and message, as the service sends for a
// refusal.
QByteArray refused(int errcode, const QString &message)
{
    return FixtureServer::envelope(JsonValue(), errcode, message);
}

// Returns false unless the variant holds exactly QList<Record>, so describeResult can try each
// list type in turn. Two orders 9001 and 9002 give "OrderList[2](9001,9002)".
template <class Record, class Key>
bool describeList(const QVariant &result, const char *name, Key key, QString &out)
{
    if (result.metaType() != QMetaType::fromType<QList<Record>>())
        return false;
    QStringList keys;
    const QList<Record> records = result.value<QList<Record>>();
    for (const Record &record : records)
        keys.append(key(record));
    out = QStringLiteral("%1[%2](%3)").arg(QLatin1String(name)).arg(records.size()).arg(keys.join(','));
    return true;
}

// The result in a form the rows can state: its C++ type and the fields that tell it apart.
QString describeResult(const QVariant &result)
{
    // An invalid variant stands for a callback with no result, written "nothing" in the rows.
    if (!result.isValid())
        return QStringLiteral("nothing");
    const QMetaType type = result.metaType();
    if (type == QMetaType::fromType<JsonValue>())
        return QStringLiteral("json:") + jsonText(result.value<JsonValue>());
    if (type == QMetaType::fromType<QString>())
        return QStringLiteral("text:") + result.toString();
    if (type == QMetaType::fromType<QStringList>())
        return QStringLiteral("texts:[") + result.toStringList().join('|') + ']';
    if (type == QMetaType::fromType<UserInfo>()) {
        const UserInfo u = result.value<UserInfo>();
        return QStringLiteral("UserInfo(%1,%2,%3)")
            .arg(u.shop_id.text(), u.shop_session.text(), u.session_expire_time.text());
    }
    if (type == QMetaType::fromType<ShopInfo>()) {
        const ShopInfo s = result.value<ShopInfo>();
        return QStringLiteral("ShopInfo(%1,%2,%3)")
            .arg(s.shop_id.text(), s.shop_name.text(), s.logic_type.text());
    }
    // A single OrderList record is told apart here from the QList<OrderList> handled by
    // describeList below.
    if (type == QMetaType::fromType<OrderList>()) {
        const OrderList o = result.value<OrderList>();
        return QStringLiteral("OrderList(%1,%2,%3)")
            .arg(o.order_id.text(), o.order_status.text())
            .arg(o.is_retry);
    }
    if (type == QMetaType::fromType<StatsInfo>()) {
        const StatsInfo s = result.value<StatsInfo>();
        return QStringLiteral("StatsInfo(%1,%2)").arg(s.total_order_number.text(), s.total_new_number.text());
    }
    if (type == QMetaType::fromType<MessageInfo>()) {
        const MessageInfo m = result.value<MessageInfo>();
        return QStringLiteral("MessageInfo(%1,%2)").arg(m.message_id.text(), m.title.text());
    }
    if (type == QMetaType::fromType<UpdateInfo>()) {
        const UpdateInfo u = result.value<UpdateInfo>();
        return QStringLiteral("UpdateInfo(%1,%2,%3)")
            .arg(u.version_id.text(), u.update_app_version.text(), u.version_description.text());
    }
    QString out;
    if (describeList<OrderList>(
            result, "OrderList", [](const OrderList &o) { return o.order_id.text(); }, out) ||
        describeList<CourierInfo>(
            result, "CourierInfo", [](const CourierInfo &c) { return c.courier_id.text(); }, out) ||
        describeList<PlatformInfo>(
            result, "PlatformInfo", [](const PlatformInfo &p) { return p.platform_id.text(); }, out) ||
        describeList<MessageInfo>(
            result, "MessageInfo", [](const MessageInfo &m) { return m.message_id.text(); }, out))
        return out;
    // Naming the unhandled type makes a mismatched row show what the delegate got.
    return QStringLiteral("unexpected:") + QLatin1String(type.name());
}

QString describeText(const std::optional<QString> &text)
{
    // Quotes tell an empty text, written "", apart from no text at all, written nothing.
    return text ? '"' + *text + '"' : QStringLiteral("nothing");
}

QString describeCall(const Call &call)
{
    // One text per callback kind, holding the arguments that kind of callback carries.
    switch (call.kind) {
    case Kind::Success:
        return QStringLiteral("opSuccess(%1)").arg(describeResult(call.result));
    case Kind::Fail:
        return QStringLiteral("opFail(%1)").arg(describeText(call.message));
    case Kind::FailForErrorCode:
        return QStringLiteral("opFailForErrorCode(%1)").arg(call.code);
    case Kind::SuccessTotalPages:
        return QStringLiteral("opSuccessTotalPages(%1,%2,%3)")
            .arg(describeResult(call.result))
            .arg(call.total)
            .arg(call.pages);
    case Kind::SuccessTag:
        return QStringLiteral("opSuccessTag(%1,%2)").arg(describeResult(call.result), describeText(call.tag));
    }
    return {};
}

// No calls give the empty text, which the rows use for "no callback at all".
QString describe(const QList<Call> &calls)
{
    QStringList parts;
    for (const Call &call : calls)
        parts.append(describeCall(call));
    return parts.join(QStringLiteral("; "));
}

// Every request class: how it handles failures, the parameters a call site sends with it, and how to
// make one.
enum class Failure
{
    // Forward passes the service's refusal text, or nothing, on through opFail.
    Forward,
    // Drop ends a refused request with no callback.
    Drop,
    // Fixed reports every failure with the one text 验证码有误, apart from the session error codes.
    Fixed
};

// One row of the class table: how the class fails, the parameters its call site sends, a factory
// taking the delegate and parameters, and the service method name the server must receive.
struct OpKind
{
    Failure failure;
    // Called afresh for each use, so every request gets its own parameter object.
    std::function<JsonObject()> params;
    std::function<std::shared_ptr<QvOperation>(QObject *, const JsonObject &)> make;
    QString method;
};

// The factory forwards to makeOperation<Op>, and the method name comes from Op::Method. This keeps
// each table entry to the class, its failure kind and its parameters.
template <class Op> OpKind kind(Failure failure, std::function<JsonObject()> params)
{
    return {failure, std::move(params),
            [](QObject *delegate, const JsonObject &p) -> std::shared_ptr<QvOperation> {
                return makeOperation<Op>(delegate, p);
            },
            methodName(Op::Method)};
}

// A static map built once and keyed by class name; QMap keeps the keys sorted. initTestCase checks
// it has 30 entries, and malformedData_data checks its own table has the same keys.
const QMap<QString, OpKind> &kinds()
{
    using namespace RequestParams;
    static const QMap<QString, OpKind> all = {
        {"LoginOperation",
         kind<LoginOperation>(Failure::Forward,
                              [] { return shopLogin("13800000000", "pw", {}, QString("WiFi")); })},
        {"RegisterEndOperation", kind<RegisterEndOperation>(Failure::Forward,
                                                            [] {
                                                                ShopAddFields f;
                                                                f.shop_name = "小店";
                                                                f.type = QString("2");
                                                                return shopAdd(f);
                                                            })},
        {"UpdateMiOperation",
         kind<UpdateMiOperation>(Failure::Fixed,
                                 [] { return shopForgetPassword("13800000000", "k", "c", "n", "n"); })},
        {"ModifyPasswordOperation",
         kind<ModifyPasswordOperation>(Failure::Forward, [] { return shopChangePassword("o", "n", "n"); })},
        {"ShopInfoOperation",
         kind<ShopInfoOperation>(Failure::Forward, [] { return shopGet(IdSource::Stored); })},
        {"ShopTypeOperation", kind<ShopTypeOperation>(Failure::Forward, [] { return shopGetType(); })},
        {"ReAssignOperation",
         kind<ReAssignOperation>(Failure::Drop,
                                 [] { return shopReassign(IdSource::Accessor, JsonValue(qint64(9001))); })},
        {"PushTokenOperation",
         kind<PushTokenOperation>(Failure::Drop, [] { return shopUploadPushToken("reg-1"); })},
        {"OrderInfoOperation",
         kind<OrderInfoOperation>(Failure::Drop, [] { return orderGet(JsonValue(qint64(9001))); })},
        {"OrderListOperation",
         kind<OrderListOperation>(Failure::Forward, [] { return orderGetList("40", 1); })},
        {"OrderAddressOperation",
         kind<OrderAddressOperation>(Failure::Drop, [] { return orderGetAddress("13900000000"); })},
        {"OffLineOperation", kind<OffLineOperation>(Failure::Forward,
                                                    [] {
                                                        OffLineOrderFields f;
                                                        f.actual_amount = "9";
                                                        f.address = "人民路2号";
                                                        f.chosenCourierId = JsonValue(qint64(5));
                                                        return orderAdd(f);
                                                    })},
        {"SendOrderOperation",
         kind<SendOrderOperation>(Failure::Forward,
                                  [] { return orderAddList(JsonValue(), {OrderInfo("SN1", "12", 1)}); })},
        {"CancleOrderOPeration",
         kind<CancleOrderOPeration>(Failure::Forward, [] { return orderCancel(JsonValue("9001"), 2); })},
        {"SwitchCouriersOperation",
         kind<SwitchCouriersOperation>(Failure::Drop, [] { return courierGetList(); })},
        {"StatsOperation", kind<StatsOperation>(Failure::Drop, [] { return statsShop(IdSource::Stored); })},
        {"PlatformOPeration",
         kind<PlatformOPeration>(Failure::Forward, [] { return platformGetList(IdSource::Accessor); })},
        {"PlatformAllOperation", kind<PlatformAllOperation>(Failure::Drop, [] { return platformGetAll(); })},
        {"BindPlatformOperation",
         kind<BindPlatformOperation>(Failure::Forward, [] { return platformBind({JsonValue(qint64(3))}); })},
        {"BalanceOperation",
         kind<BalanceOperation>(Failure::Forward, [] { return balanceGetList("2015-05-20", 1); })},
        {"WithdrawCashOperation",
         kind<WithdrawCashOperation>(Failure::Forward, [] { return balanceWithdraw("10"); })},
        {"PayOperation",
         kind<PayOperation>(Failure::Forward, [] { return payAdd("50", PayChannel::Wallet); })},
        {"WXPayOperation",
         kind<WXPayOperation>(Failure::Forward, [] { return payAdd("50", PayChannel::Messaging); })},
        {"CheckPayResultOperation",
         kind<CheckPayResultOperation>(Failure::Forward, [] { return payGet(QString("P1")); })},
        {"RegisterFirstOperation",
         kind<RegisterFirstOperation>(Failure::Drop, [] { return captchaImage(60, 30); })},
        {"RegisterSecondOperation",
         kind<RegisterSecondOperation>(Failure::Forward,
                                       [] { return captchaSmsChecked("13800000000", "k", "c"); })},
        {"MessageOperation", kind<MessageOperation>(Failure::Forward, [] { return messageGetList(1); })},
        {"MessageDetailOperation",
         kind<MessageDetailOperation>(Failure::Forward, [] { return messageGet(JsonValue(qint64(11))); })},
        {"SubmitOpinionOperation",
         kind<SubmitOpinionOperation>(Failure::Forward, [] { return adviceAdd("好"); })},
        {"UpdateOperation", kind<UpdateOperation>(Failure::Forward, [] { return versionGet(); })},
    };
    return all;
}

// Log lines of the answer log, for the tests that look at what was logged.
QStringList g_logLines;
// The handler that was installed before recordLog, so other log output still reaches it.
QtMessageHandler g_previousHandler = nullptr;

// Keeps only messages of the shop.service.answers category and passes every message on to the
// previous handler.
void recordLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "shop.service.answers")
        g_logLines.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The signed-in state that init stores before every test.
const char *SignedIn = R"({"shop_id":42,"shop_session":"s3cr3t","push_token":"pt-1"})";

// Removes the five identity keys first, so a key missing from the JSON ends up absent instead of
// left over from an earlier test.
void setStoredState(const QString &state)
{
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key :
         {UserDefaults::ShopIdKey, UserDefaults::ShopSessionKey, UserDefaults::SessionExpireTimeKey,
          UserDefaults::PushTokenKey, UserDefaults::ShopInfoKey})
        defaults.remove(key);
    const JsonValue wanted = parse(state);
    for (const auto &[key, value] : wanted.toObject())
        defaults.setValue(key, value);
}

} // namespace

// The fixture server is rebuilt for every test function, while the settings isolation and the
// saved config last for the whole run.
class TestOperations : public QObject
{
    Q_OBJECT

private:
    IsolatedState m_state;
    // The config in force before the tests, restored by cleanupTestCase; init copies it and
    // changes only the endpoint.
    Config m_savedConfig;
    std::unique_ptr<FixtureServer> m_server;

    // Starts the request of that class with the call site's parameters and waits for its end.
    std::shared_ptr<QvOperation> run(const QString &op, RecordingDelegate *delegate)
    {
        // Builds the request with its table parameters and waits for it to stop running. A timeout
        // only logs a warning, and the caller's checks on the delegate then fail.
        const OpKind &k = kinds()[op];
        auto request = k.make(delegate, k.params());
        request->executeOp();
        if (!waitUntil([&] { return !request->isRunning(); }))
            qWarning("request %s did not end", qPrintable(op));
        return request;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        m_savedConfig = Config::current();
        // Keeps the table complete: a class left out of kinds() fails here.
        QCOMPARE(kinds().size(), 30);
    }

    void cleanupTestCase() { Config::setCurrent(m_savedConfig); }

    // A fresh server per test function means no scripted reply or request count carries over
    // between tests.
    void init()
    {
        m_server = std::make_unique<FixtureServer>();
        QVERIFY(m_server->isListening());
        Config config = m_savedConfig;
        // Every request now goes to the fixture server.
        config.endpoint = m_server->url();
        Config::setCurrent(config);
        setStoredState(SignedIn);
    }

    // Destroys the fixture server after each test function, before init builds the next one.
    void cleanup() { m_server.reset(); }

    // Every class against a scripted answer: the method and parameters the server got, and what its
    // delegate received (callback, result, total/pages, tag), on success and on each failure road.
    void answers_data()
    {
        // Each row scripts one answer and states the delegate's callbacks as the text describe()
        // writes. "tagged" and "hasNet" switch the tag mode of RegisterSecondOperation and the
        // presence of a network.
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("tagged"); // a "captcha.sms" request marked to answer with a tag
        QTest::addColumn<bool>("hasNet");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        auto row = [](const char *name, const QString &op, const QByteArray &body, const QString &expected,
                      int status = 200, bool tagged = false, bool hasNet = true) {
            QTest::newRow(name) << op << tagged << hasNet << status << body << expected;
        };

        // Success roads.
        row("login", "LoginOperation",
            env(R"({"shop_id":42,"shop_session":"tok-1","session_expire_time":"2030-01-01 00:00:00"})"),
            "opSuccess(UserInfo(42,tok-1,2030-01-01 00:00:00))");
        // A sign-in without a session is no sign-in and ends in opFail with no text.
        row("login without a session", "LoginOperation", env(R"({"shop_id":42})"), "opFail(nothing)");
        row("login, empty 200", "LoginOperation", {}, "opFail(nothing)");
        // A body-less 200 and a 204 both fail the sign-in.
        row("login, 204", "LoginOperation", {}, "opFail(nothing)", 204);
        row("shop.add", "RegisterEndOperation", env(R"({"shop_id":"7"})"),
            R"(opSuccess(json:{"shop_id":"7"}))");
        row("shop.add without data", "RegisterEndOperation", FixtureServer::envelope(JsonValue()),
            "opSuccess(nothing)");
        row("forget password", "UpdateMiOperation", env("true"), "opSuccess(json:true)");
        row("change password", "ModifyPasswordOperation", env(R"("ok")"), R"(opSuccess(json:"ok"))");
        row("shop.get", "ShopInfoOperation", envFixture("ops_shop.json"),
            "opSuccess(ShopInfo(42,小店,city))");
        row("shop types", "ShopTypeOperation", env(R"({"1":"餐饮","2":"超市"})"),
            R"(opSuccess(json:{"1":"餐饮","2":"超市"}))");
        // ReAssignOperation reads data as a flag: true and the text "1" both give the fixed tag
        // 重发订单成功.
        row("re-send accepted", "ReAssignOperation", env("true"), R"(opSuccessTag(nothing,"重发订单成功"))");
        row("re-send accepted as text", "ReAssignOperation", env(R"("1")"),
            R"(opSuccessTag(nothing,"重发订单成功"))");
        // A false flag is a refusal, and ReAssignOperation's failures are silent, so no callback
        // comes.
        row("re-send refused", "ReAssignOperation", env("false"), "");
        row("push token", "PushTokenOperation", env("true"), "");
        row("order.get", "OrderInfoOperation", env(R"({"order_id":9001,"order_status":"30","is_retry":1})"),
            "opSuccess(OrderList(9001,30,1))");
        row("order list", "OrderListOperation", envFixture("ops_order_list.json"),
            "opSuccessTotalPages(OrderList[2](9001,9002),15,2)");
        // An empty order list gives no result at all, unlike the bound-platform list, which gives
        // an empty list.
        row("order list empty: nothing, not an empty list", "OrderListOperation",
            env(R"({"list":[],"total":0,"pages":0})"), "opSuccessTotalPages(nothing,0,0)");
        // A count that is not a non-negative number is unknown (UnknownCount); a text of digits reads.
        row("order list, counts a text and a negative number: unknown", "OrderListOperation",
            env(R"({"list":[{"order_id":1}],"total":"abc","pages":-2})"),
            "opSuccessTotalPages(OrderList[1](1),-1,-1)");
        // The text " 15", with its leading space, still reads as 15.
        row("order list, counts as texts of digits", "OrderListOperation",
            env(R"({"list":[],"total":" 15","pages":"2"})"), "opSuccessTotalPages(nothing,15,2)");
        row("messages, counts absent: unknown", "MessageOperation", env(R"({"list":[]})"),
            "opSuccessTotalPages(nothing,-1,-1)");
        // A null total reads as unknown (-1), while the fractional 1.5 pages reads as 1.
        row("messages, counts null and a fraction", "MessageOperation",
            env(R"({"list":[],"total":null,"pages":1.5})"), "opSuccessTotalPages(nothing,-1,1)");
        row("messages, negative text and an object", "MessageOperation",
            env(R"({"list":[],"total":{},"pages":"-1"})"), "opSuccessTotalPages(nothing,-1,-1)");
        // The fixture's non-object rows and empty addresses are dropped; the three texts shown are
        // what remain.
        row("addresses: non-objects and empty addresses skipped", "OrderAddressOperation",
            envFixture("ops_addresses.json"), "opSuccessTag(texts:[人民路1号|88|中山路2号],nothing)");
        // No usable address counts as a failure, and this class's failures are silent.
        row("addresses: none", "OrderAddressOperation", env(R"({"list":[]})"), "");
        row("addresses: only empty ones", "OrderAddressOperation", env(R"({"list":[{"address":null},{}]})"),
            "");
        row("off-line order", "OffLineOperation", env(R"({"order_id":1})"), "opSuccess(nothing)");
        // A batch answered true gives the text 发单成功; a false one gives a success with no result.
        row("batch sent", "SendOrderOperation", env("true"), "opSuccess(text:发单成功)");
        row("batch refused", "SendOrderOperation", env("false"), "opSuccess(nothing)");
        row("cancel", "CancleOrderOPeration", env("true"), "opSuccess(nothing)");
        row("couriers", "SwitchCouriersOperation",
            env(R"({"list":[{"courier_id":5,"courier_name":"张三"}]})"), "opSuccess(CourierInfo[1](5))");
        row("couriers none", "SwitchCouriersOperation", env(R"({"list":[]})"), "opSuccess(nothing)");
        row("stats", "StatsOperation", env(R"({"total_order_number":"12","total_new_number":3})"),
            "opSuccess(StatsInfo(12,3))");
        row("bound platforms", "PlatformOPeration",
            env(R"({"list":[{"platform_id":1},{"platform_id":"2"}]})"), "opSuccess(PlatformInfo[2](1,2))");
        // Bound platforms give an empty list where other list classes give nothing.
        row("bound platforms empty: an empty list", "PlatformOPeration", env(R"({"list":[]})"),
            "opSuccess(PlatformInfo[0]())");
        // An object without a list gives no callback, even though failures of this class are
        // forwarded.
        row("bound platforms, list absent: no callback", "PlatformOPeration", env("{}"), "");
        row("all platforms", "PlatformAllOperation", env(R"({"list":[{"platform_id":3}]})"),
            R"(opSuccessTag(PlatformInfo[1](3),"PlatformAllOperation"))");
        row("all platforms empty", "PlatformAllOperation", env(R"({"list":[]})"),
            R"(opSuccessTag(nothing,"PlatformAllOperation"))");
        row("bind: empty text tag", "BindPlatformOperation", env("true"), R"(opSuccessTag(nothing,""))");
        // BalanceOperation and PayOperation hand over the whole envelope; WXPayOperation hands
        // over only data.
        row("balance: the whole envelope", "BalanceOperation",
            env(R"({"list":[],"pages":1,"spend_amount":"3.5"})"),
            R"(opSuccess(json:{"errcode":10000,"message":"","data":{"list":[],"pages":1,"spend_amount":"3.5"}}))");
        row("withdraw", "WithdrawCashOperation", env("true"), "opSuccess(nothing)");
        row("wallet pay: the whole envelope", "PayOperation", env(R"({"pay_sn":"P1","request":"a=b"})"),
            R"(opSuccessTag(json:{"errcode":10000,"message":"","data":{"pay_sn":"P1","request":"a=b"}},"pay"))");
        row("messaging pay: data", "WXPayOperation", env(R"({"pay_sn":"P2","request":{"prepayid":"x"}})"),
            R"(opSuccess(json:{"pay_sn":"P2","request":{"prepayid":"x"}}))");
        // The is_finish value is passed as JSON, so "1" stays a text.
        row("pay result", "CheckPayResultOperation", env(R"({"is_finish":"1"})"),
            R"(opSuccessTag(json:"1","check_pay_result"))");
        row("pay result without is_finish", "CheckPayResultOperation", env("{}"),
            R"(opSuccessTag(nothing,"check_pay_result"))");
        // List rows whose id is missing, null, empty or not a text or number are left out; a page
        // left with no row is an empty page.
        row("order list, rows without an order_id left out", "OrderListOperation",
            env(R"({"list":[{"order_id":9001},{"order_sn":"S2"},{"order_id":null},{"order_id":{}},)"
                R"({"order_id":""},{"order_id":true},7,{"order_id":"9002"}],"total":8,"pages":1})"),
            "opSuccessTotalPages(OrderList[2](9001,9002),8,1)");
        // A page whose rows all lack an id is empty, yet the total and pages are still passed as
        // given.
        row("order list, no row with an order_id", "OrderListOperation",
            env(R"({"list":[{"order_sn":"S2"}],"total":1,"pages":1})"), "opSuccessTotalPages(nothing,1,1)");
        // A message_id that is an array is not an id, so only message 11 is kept.
        row("messages, rows without a message_id left out", "MessageOperation",
            env(R"({"list":[{"title":"空"},{"message_id":11},{"message_id":[11]}],"total":3,"pages":1})"),
            "opSuccessTotalPages(MessageInfo[1](11),3,1)");
        row("couriers, rows without a courier_id left out", "SwitchCouriersOperation",
            env(R"({"list":[{"courier_name":"无名"},{"courier_id":5},{"courier_id":null,"courier_name":"空"}]})"),
            "opSuccess(CourierInfo[1](5))");
        row("couriers, none with a courier_id", "SwitchCouriersOperation",
            env(R"({"list":[{"courier_name":"无名"}]})"), "opSuccess(nothing)");
        row("bound platforms, rows without a platform_id left out", "PlatformOPeration",
            env(R"({"list":[{"platform_id":{}},{"platform_name":"无号"},{"platform_id":2}]})"),
            "opSuccess(PlatformInfo[1](2))");
        row("bound platforms, none with a platform_id: an empty list", "PlatformOPeration",
            env(R"({"list":[{"platform_id":""}]})"), "opSuccess(PlatformInfo[0]())");
        // A platform_id of 0 is an id and is kept, while null is not.
        row("all platforms, rows without a platform_id left out", "PlatformAllOperation",
            env(R"({"list":[{"platform_name":"无号"},{"platform_id":0},{"platform_id":null}]})"),
            R"(opSuccessTag(PlatformInfo[1](0),"PlatformAllOperation"))");
        row("all platforms, none with a platform_id", "PlatformAllOperation",
            env(R"({"list":[{"platform_name":"无号"}]})"), R"(opSuccessTag(nothing,"PlatformAllOperation"))");
        // Statistics with at least one figure are statistics.
        row("stats, one figure", "StatsOperation",
            env(R"({"total_order_number":null,"total_cancel_number":0})"), "opSuccess(StatsInfo(,))");
        // The captcha data is passed on as it came.
        row("captcha image", "RegisterFirstOperation", env(R"({"captcha_key":"k1","captcha_base64":"QUJD"})"),
            R"(opSuccess(json:{"captcha_key":"k1","captcha_base64":"QUJD"}))");
        row("sms code, plain request", "RegisterSecondOperation", env(R"({"captcha_key":"s1"})"),
            R"(opSuccess(json:{"captcha_key":"s1"}))");
        // The only tagged row: with tag mode on, the same answer arrives as opSuccessTag with no
        // tag text.
        row("sms code, request marked for a tag", "RegisterSecondOperation", env(R"({"captcha_key":"s1"})"),
            R"(opSuccessTag(json:{"captcha_key":"s1"},nothing))", 200, true);
        row("messages", "MessageOperation", envFixture("ops_messages.json"),
            "opSuccessTotalPages(MessageInfo[2](11,12),30,2)");
        row("messages empty", "MessageOperation", env(R"({"list":[],"total":0,"pages":0})"),
            "opSuccessTotalPages(nothing,0,0)");
        row("message detail", "MessageDetailOperation", env(R"({"message_id":11,"title":"通知"})"),
            "opSuccess(MessageInfo(11,通知))");
        // Array data means there is no such message, which is still a success with no result.
        row("message detail, array: no such message", "MessageDetailOperation", env("[]"),
            "opSuccess(nothing)");
        row("feedback", "SubmitOpinionOperation", env(R"("")"), R"(opSuccess(json:""))");
        row("version", "UpdateOperation",
            env(R"({"version_id":3,"app_version":"1.0.1","description":"修复"})"),
            R"(opSuccessTag(UpdateInfo(3,1.0.1,修复),"update"))");

        // Failure roads of every class: a refusal by the service, and an expired session.
        const QStringList names = kinds().keys();
        // Two rows per class, 60 in all: a refusal with 30001 and a text, and an expired session
        // with 20026. The 20026 reaches every class as opFailForErrorCode, whatever its failure
        // kind.
        for (const QString &name : names) {
            const Failure failure = kinds()[name].failure;
            const QString refusal = failure == Failure::Forward ? QStringLiteral("opFail(\"不行\")")
                                    : failure == Failure::Fixed ? QStringLiteral("opFail(\"验证码有误\")")
                                                                : QString();
            QTest::newRow(qPrintable(name + " refused"))
                << name << false << true << 200 << refused(30001, "不行") << refusal;
            QTest::newRow(qPrintable(name + " session expired"))
                << name << false << true << 200 << refused(20026, "会话过期") << "opFailForErrorCode(20026)";
        }

        // The fixed text covers every failure; forward passes texts and nothing on; drop stays silent.
        row("forget password, signed in elsewhere", "UpdateMiOperation", refused(20027, "x"),
            "opFailForErrorCode(20027)");
        // With no network, the fixed text also covers the unsent request; the empty braces leave
        // tagged false.
        row("forget password, no network", "UpdateMiOperation", {}, R"(opFail("验证码有误"))", 200, {},
            false);
        row("forget password, status 500", "UpdateMiOperation", "<html>err</html>", R"(opFail("验证码有误"))",
            500);
        row("forget password, refusal without message", "UpdateMiOperation", R"({"errcode":30001})",
            R"(opFail("验证码有误"))");
        // Without a network, sign-in reports its own network text, and no request is sent.
        row("login, no network", "LoginOperation", {}, R"(opFail("网络有问题，请检查网络连接"))", 200, {},
            false);
        // A refusal with no message gives an opFail with no text.
        row("order list, refusal without message", "OrderListOperation", R"({"errcode":30001})",
            "opFail(nothing)");
        // An HTTP error status is reported as "ResponseCode:" followed by the status.
        row("order list, status 404", "OrderListOperation", {}, R"(opFail("ResponseCode:404"))", 404);
        // Drop classes stay silent without a network too.
        row("stats, no network", "StatsOperation", {}, "", 200, {}, false);
        row("captcha image, status 500", "RegisterFirstOperation", "oops", "", 500);
        // 20027 reaches even silent classes as an error code.
        row("push token, signed in elsewhere", "PushTokenOperation", refused(20027, "x"),
            "opFailForErrorCode(20027)");
        // A refused binding is the one refusal the upload passes on; others stay silent (above).
        row("push token, binding refused", "PushTokenOperation", refused(40003, "推送标识无法绑定"),
            "opFailForErrorCode(40003)");
    }

    void answers()
    {
        // The row fixes the class, the scripted answer, whether a network is present, and the
        // expected callbacks.
        QFETCH(QString, op);
        QFETCH(bool, tagged);
        QFETCH(bool, hasNet);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);

        QVERIFY2(kinds().contains(op), qPrintable(op));
        const OpKind &k = kinds()[op];
        const auto delegate = std::make_unique<RecordingDelegate>();
        // FakeAppState sets whether a network is present for as long as this row runs.
        FakeAppState app(hasNet);
        m_server->enqueue(FixtureServer::Reply(status, body));

        const JsonObject params = k.params();
        const std::shared_ptr<QvOperation> request = k.make(delegate.get(), params);
        // Only RegisterSecondOperation has the tag mode; a tagged row naming another class fails
        // at the QVERIFY.
        if (tagged) {
            auto sms = std::dynamic_pointer_cast<RegisterSecondOperation>(request);
            QVERIFY(sms);
            sms->setAnswersWithTag(true);
        }
        request->executeOp();

        // Without a network, the failure comes inside executeOp, so the checks run at once.
        if (!hasNet) {
            // The failure arrives before executeOp returns, and nothing is sent.
            QCOMPARE(describe(delegate->calls), expected);
            QVERIFY(!request->isRunning());
            QCOMPARE(m_server->receivedCount(), 0);
            return;
        }
        QVERIFY(waitUntil([&] { return !request->isRunning(); }));
        QCOMPARE(m_server->receivedCount(), 1);
        const FixtureServer::ReceivedRequest &received = m_server->lastReceived();
        // The server must receive the class's own method and exactly the parameters the table
        // built, compared as JSON.
        QCOMPARE(received.serviceMethod, k.method);
        QVERIFY(received.paramsIsObject);
        QVERIFY2(JsonValue(received.params) == JsonValue(params), qPrintable(received.paramsText));
        QCOMPARE(describe(delegate->calls), expected);
    }

    // A success whose "data" is missing, null, not of the kind the class reads or without the record
    // the class reads, and an answer without a body, is a failed request: the class's failure road
    // with no text (forward: opFail(nothing); drop: nothing), and nothing of the answer is stored.
    // Classes that read nothing of "data" take any "data", none included, and an empty body.
    void malformedData_data()
    {
        // Each row is one data shape the class cannot use and the callbacks its failure kind then
        // gives.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        // What each class reads of "data": an object, the shop or a sign-in with its keys, statistics
        // with a figure, an object holding a "list" array, a flag (the boolean reading of a scalar;
        // for the batch also no value), an object or an array, or nothing.
        const QMap<QString, QString> reads = {
            {"LoginOperation", "sign-in"},          {"RegisterEndOperation", "nothing"},
            {"UpdateMiOperation", "nothing"},       {"ModifyPasswordOperation", "nothing"},
            {"ShopInfoOperation", "shop"},          {"ShopTypeOperation", "object"},
            {"ReAssignOperation", "flag"},          {"PushTokenOperation", "nothing"},
            {"OrderInfoOperation", "object"},       {"OrderListOperation", "list"},
            {"OrderAddressOperation", "list"},      {"OffLineOperation", "nothing"},
            {"SendOrderOperation", "flag or none"}, {"CancleOrderOPeration", "nothing"},
            {"SwitchCouriersOperation", "list"},    {"StatsOperation", "figures"},
            {"PlatformOPeration", "object"},        {"PlatformAllOperation", "list"},
            {"BindPlatformOperation", "nothing"},   {"BalanceOperation", "list"},
            {"WithdrawCashOperation", "nothing"},   {"PayOperation", "object"},
            {"WXPayOperation", "object"},           {"CheckPayResultOperation", "object"},
            {"RegisterFirstOperation", "object"},   {"RegisterSecondOperation", "object"},
            {"MessageOperation", "list"},           {"MessageDetailOperation", "object or array"},
            {"SubmitOpinionOperation", "nothing"},  {"UpdateOperation", "object"},
        };
        // The keys must match kinds() exactly, so a new class cannot be left out of this table.
        QCOMPARE(reads.keys(), kinds().keys());

        // An envelope without a data member, the "absent" case.
        const QByteArray absent = FixtureServer::envelope(JsonValue());
        const QList<QPair<const char *, QByteArray>> notAnObject = {{"absent", absent},
                                                                    {"null", env("null")},
                                                                    {"a text", env(R"("x")")},
                                                                    {"an array", env("[]")},
                                                                    {"a number", env("1")}};
        // An answer without a body has no "data" at all.
        const QList<QPair<const char *, QByteArray>> noBody = {{"empty body", {}}};
        // The bad shapes for each kind of reading. Readings missing from this map, such as
        // "nothing", get no rows from the loop below, because value() gives an empty list.
        const QMap<QString, QList<QPair<const char *, QByteArray>>> badData = {
            {"object", notAnObject + noBody},
            // The shop and the sign-in are records only with their key.
            {"shop", notAnObject + noBody +
                         QList<QPair<const char *, QByteArray>>{
                             {"an empty object", env("{}")},
                             {"without shop_id", env(R"({"shop_name":"新店","valid_balance":"5.00"})")},
                             {"shop_id null", env(R"({"shop_id":null,"shop_name":"新店"})")},
                             {"shop_id an object", env(R"({"shop_id":{},"shop_name":"新店"})")},
                             {"shop_id a boolean", env(R"({"shop_id":true,"shop_name":"新店"})")},
                             {"shop_id an empty text", env(R"({"shop_id":"","shop_name":"新店"})")}}},
            {"sign-in",
             notAnObject + noBody +
                 QList<QPair<const char *, QByteArray>>{
                     {"an empty object", env("{}")},
                     {"without shop_id", env(R"({"shop_session":"tok-9","session_expire_time":"2031"})")},
                     {"shop_id null", env(R"({"shop_id":null,"shop_session":"tok-9"})")},
                     {"shop_id an array", env(R"({"shop_id":[42],"shop_session":"tok-9"})")},
                     {"without session", env(R"({"shop_id":44,"session_expire_time":"2031"})")},
                     {"session null", env(R"({"shop_id":44,"shop_session":null})")},
                     {"session empty", env(R"({"shop_id":44,"shop_session":""})")},
                     {"session a number", env(R"({"shop_id":44,"shop_session":7})")},
                     {"session an object", env(R"({"shop_id":44,"shop_session":{"t":1}})")}}},
            // Statistics with none of the figures the pages show.
            {"figures",
             notAnObject + noBody +
                 QList<QPair<const char *, QByteArray>>{
                     {"an empty object", env("{}")},
                     {"a list of text", env(R"({"list":"x"})")},
                     {"every figure null",
                      env(R"({"total_order_number":null,"total_new_number":null,"total_confirm_number":null,
                               "total_delivery_number":null,"total_finish_number":null,
                               "total_cancel_number":null,"total_order_amount":null,
                               "total_collect_amount":null})")},
                     {"figures empty or structures",
                      env(R"({"total_order_number":"","total_new_number":{},"total_order_amount":[1]})")}}},
            {"flag or none", {{"an object", env("{}")}, {"an array", env("[1]")}}},
            {"list",
             {{"absent", absent},
              {"null", env("null")},
              {"a text", env(R"("x")")},
              {"an array", env("[]")},
              {"no list", env("{}")},
              {"list a text", env(R"({"list":"x","pages":1})")},
              {"list an object", env(R"({"list":{}})")},
              {"empty body", {}}}},
            {"flag",
             {{"absent", absent},
              {"null", env("null")},
              {"an object", env("{}")},
              {"an array", env("[1]")},
              {"empty body", {}}}},
            {"object or array",
             {{"absent", absent},
              {"null", env("null")},
              {"a text", env(R"("x")")},
              {"a number", env("7")},
              {"empty body", {}}}},
        };
        // Forward classes expect opFail with no text, Fixed classes their fixed text, and Drop
        // classes no callback.
        for (auto it = reads.cbegin(); it != reads.cend(); ++it) {
            const Failure failure = kinds()[it.key()].failure;
            const QString refused = failure == Failure::Forward ? QStringLiteral("opFail(nothing)")
                                    : failure == Failure::Fixed ? QStringLiteral("opFail(\"验证码有误\")")
                                                                : QString();
            for (const auto &[what, body] : badData.value(it.value()))
                QTest::newRow(qPrintable(it.key() + ", data " + what)) << it.key() << body << refused;
        }
        // A batch answered with no value is a batch refused, as false is: "发单失败", rows kept.
        for (const auto &[what, body] : QList<QPair<const char *, QByteArray>>{{"absent", absent},
                                                                               {"null", env("null")},
                                                                               {"empty body", {}},
                                                                               {"false", env("false")},
                                                                               {"\"0\"", env(R"("0")")}})
            QTest::newRow(qPrintable(QStringLiteral("order.add_list, data ") + what))
                << "SendOrderOperation" << body << "opSuccess(nothing)";
        // "data" that is not read is never malformed, and an answer without a body is a success.
        QTest::newRow("order.add, data absent") << "OffLineOperation" << absent << "opSuccess(nothing)";
        // Data that the class does not read is passed through as it came.
        QTest::newRow("shop.add, data a text") << "RegisterEndOperation" << env(R"("x")") << R"(opSuccess(json:"x"))";
        QTest::newRow("withdraw, data null") << "WithdrawCashOperation" << env("null") << "opSuccess(nothing)";
        QTest::newRow("order.add, empty body") << "OffLineOperation" << QByteArray() << "opSuccess(nothing)";
        // Binding answers with an empty tag even when the body is empty.
        QTest::newRow("bind, empty body")
            << "BindPlatformOperation" << QByteArray() << R"(opSuccessTag(nothing,""))";
        QTest::newRow("feedback, empty body")
            << "SubmitOpinionOperation" << QByteArray() << "opSuccess(nothing)";
    }

    // Stores a full identity, the shop record included, and then checks that every key is
    // unchanged after the malformed answer.
    void malformedData()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const char *stored = R"({"shop_id":42,"shop_session":"s3cr3t","session_expire_time":"2030-01-01",
                                 "push_token":"pt-1","shopInfo":{"shop_id":42,"shop_name":"旧店"}})";
        setStoredState(stored);
        m_server->enqueue(FixtureServer::Reply(200, body));
        RecordingDelegate delegate;
        run(op, &delegate);

        // Exactly one request was made, so the failure came from reading the answer and not from a
        // missing request.
        QCOMPARE(m_server->receivedCount(), 1);
        QCOMPARE(describe(delegate.calls), expected);
        const JsonValue want = parse(stored);
        for (const auto &[key, value] : want.toObject())
            QVERIFY2(UserDefaults::standard().value(key) == value, qPrintable(key));
    }

    // What the client keeps from the service is bounded: a "shop.get" or sign-in answer holding a text
    // (or member name) of more than a few KB, or more than a few tens of KB in all, is refused as
    // malformed; nothing of it is stored and the record kept before stays.
    void oversizedAnswersAreNotKept_data()
    {
        // Rows with large texts inside shop.get and sign-in answers, and the callback each one
        // must give.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        // Builds a shop with the given number of extra members, each a text of that many 余
        // characters.
        const auto shop = [](int fields, qsizetype chars) {
            JsonObject data{{"shop_id", 42}, {"shop_name", "小店"}, {"logic_type", "city"}};
            for (int i = 0; i < fields; ++i)
                data.insert(QStringLiteral("field%1").arg(i), QString(chars, QChar(u'余')));
            return data;
        };
        QTest::newRow("shop.get, 18 texts of 100,000 characters")
            << "ShopInfoOperation" << FixtureServer::envelope(shop(18, 100000)) << "opFail(nothing)";
        // One text of 5,000 characters is refused on its own, while 18 texts of 1,000 are kept. So
        // the size of a single text counts.
        QTest::newRow("shop.get, one text of 5,000 characters")
            << "ShopInfoOperation" << FixtureServer::envelope(shop(1, 5000)) << "opFail(nothing)";
        // 40 texts of 1,000 are refused where 18 are kept, so the total size counts as well.
        QTest::newRow("shop.get, 40 texts of 1,000 characters")
            << "ShopInfoOperation" << FixtureServer::envelope(shop(40, 1000)) << "opFail(nothing)";
        JsonObject longName = shop(0, 0);
        // The member name itself is 5,000 characters, and names are limited as texts are.
        longName.insert(QString(5000, QChar(u'k')), 1);
        QTest::newRow("shop.get, a member name of 5,000 characters")
            << "ShopInfoOperation" << FixtureServer::envelope(longName) << "opFail(nothing)";
        JsonObject nested = shop(0, 0);
        // The long text sits inside an object inside an array, so the size check reaches nested
        // values.
        nested.insert(QStringLiteral("platform_ids"),
                      JsonValue::Array{JsonValue(JsonObject{{"name", QString(5000, QChar(u'x'))}})});
        QTest::newRow("shop.get, a long text deep inside")
            << "ShopInfoOperation" << FixtureServer::envelope(nested) << "opFail(nothing)";
        QTest::newRow("shop.get, 18 texts of 1,000 characters: kept")
            << "ShopInfoOperation" << FixtureServer::envelope(shop(18, 1000)) << "opSuccess(ShopInfo(42,小店,city))";
        QTest::newRow("sign-in, a session of 100,000 characters")
            << "LoginOperation"
            << FixtureServer::envelope(JsonObject{{"shop_id", 42}, {"shop_session", QString(100000, QChar(u's'))}})
            << "opFail(nothing)";
    }

    // On a failure, every stored key must be as before and the settings file must stay under 1024
    // bytes. On a success, the stored shop must equal the answer's data exactly.
    void oversizedAnswersAreNotKept()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const char *stored = R"({"shop_id":42,"shop_session":"s3cr3t","session_expire_time":"2030-01-01",
                                 "shopInfo":{"shop_id":42,"shop_name":"旧店","balance":"1.00"}})";
        setStoredState(stored);
        // Syncing before and after the request makes the file size show what the request wrote.
        UserDefaults::standard().sync();
        m_server->enqueue(FixtureServer::Reply(200, body));
        RecordingDelegate delegate;
        run(op, &delegate);

        QCOMPARE(describe(delegate.calls), expected);
        UserDefaults::standard().sync();
        if (expected.startsWith(QLatin1String("opFail"))) {
            const JsonValue want = parse(stored);
            for (const auto &[key, value] : want.toObject())
                QVERIFY2(UserDefaults::standard().value(key) == value, qPrintable(key));
            QVERIFY(QFileInfo(UserDefaults::standard().fileName()).size() < 1024);
        } else {
            const JsonValue data = *QvJsonUtility::jsonValueFromUtf8(body);
            QVERIFY(ShopInfo::getShopInfo() == data["data"]);
        }
    }

    // The sign-in answer's three values are stored before the callback; a missing one removes its key.
    void loginStoresSignIn_data()
    {
        // Each row gives the data of a sign-in answer, the three stored keys expected afterwards,
        // and the callback.
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("stored"); // the three keys afterwards; an absent member = no key
        QTest::addColumn<QString>("expected");

        QTest::newRow("all three, kept as given")
            << R"({"shop_id":42,"shop_session":"tok-1","session_expire_time":"2030-01-01 00:00:00"})"
            << R"({"shop_id":42,"shop_session":"tok-1","session_expire_time":"2030-01-01 00:00:00"})"
            << "opSuccess(UserInfo(42,tok-1,2030-01-01 00:00:00))";
        // An expiry missing from the answer removes the stored key, so no old expiry is left
        // behind.
        QTest::newRow("absent expiry removes it") << R"({"shop_id":"43","shop_session":"tok-2"})"
                                                  << R"({"shop_id":"43","shop_session":"tok-2"})"
                                                  << "opSuccess(UserInfo(43,tok-2,))";
        // A sign-in without its shop id or its session is none: it fails and nothing is stored.
        const char *old = R"({"shop_id":"old","shop_session":"old-token","session_expire_time":"old"})";
        // With the shop id null, even the given session and expiry are not stored; the old values
        // stay.
        QTest::newRow("null shop id: nothing stored")
            << R"({"shop_id":null,"shop_session":"tok-3","session_expire_time":7})" << old
            << "opFail(nothing)";
        QTest::newRow("absent session: nothing stored")
            << R"({"shop_id":44,"session_expire_time":7})" << old << "opFail(nothing)";
        QTest::newRow("empty session: nothing stored")
            << R"({"shop_id":45,"shop_session":""})" << old << "opFail(nothing)";
        QTest::newRow("data not an object: nothing stored") << "[]" << old << "opFail(nothing)";
    }

    // Starts from an old stored identity, so a row can tell whether the answer changed it.
    void loginStoresSignIn()
    {
        QFETCH(QString, data);
        QFETCH(QString, stored);
        QFETCH(QString, expected);

        setStoredState(R"({"shop_id":"old","shop_session":"old-token","session_expire_time":"old"})");
        m_server->enqueue(FixtureServer::envelopeReply(parse(data)));
        RecordingDelegate delegate;
        // What the store holds when the callback arrives.
        QString storedAtCallback;
        // Records the stored session at the moment the callback runs. For a success row it must
        // already hold the new token, and for a failure row it still holds "old-token".
        delegate.onCall = [&](const Call &) { storedAtCallback = NSUtil::shop_Session(); };
        run("LoginOperation", &delegate);

        QCOMPARE(describe(delegate.calls), expected);
        const JsonValue want = parse(stored);
        const UserDefaults &defaults = UserDefaults::standard();
        for (const QString &key :
             {UserDefaults::ShopIdKey, UserDefaults::ShopSessionKey, UserDefaults::SessionExpireTimeKey}) {
            QVERIFY2(defaults.value(key) == want[key], qPrintable(key + ": " + jsonText(defaults.value(key)) +
                                                                  " wanted " + jsonText(want[key])));
        }
        QCOMPARE(storedAtCallback, want["shop_session"].text());
    }

    // An answer without an envelope is no sign-in: the stored state stays and the screen hears a failure.
    void loginEmptyAnswerStoresNothing_data()
    {
        // Two answers with no envelope: a 200 without a body and a 204.
        QTest::addColumn<int>("status");
        QTest::newRow("empty 200") << 200;
        QTest::newRow("204") << 204;
    }

    // Reply(status) has no body, so there is no envelope to read.
    void loginEmptyAnswerStoresNothing()
    {
        QFETCH(int, status);
        const char *before = R"({"shop_id":"old","shop_session":"old-token","session_expire_time":"old"})";
        setStoredState(before);
        m_server->enqueue(FixtureServer::Reply(status));
        RecordingDelegate delegate;
        run("LoginOperation", &delegate);

        QCOMPARE(describe(delegate.calls), QStringLiteral("opFail(nothing)"));
        const JsonValue want = parse(before);
        for (const QString &key :
             {UserDefaults::ShopIdKey, UserDefaults::ShopSessionKey, UserDefaults::SessionExpireTimeKey})
            QVERIFY2(UserDefaults::standard().value(key) == want[key], qPrintable(key));
    }

    // The sign-in answer carries the session token and is never logged; other answers are, where
    // the answer log is switched on.
    void loginWritesNoLogLine()
    {
        // Installs the recorder and enables debug output for the answer category; qScopeGuard
        // restores both even when a check returns early.
        g_logLines.clear();
        g_previousHandler = qInstallMessageHandler(recordLog);
        QLoggingCategory::setFilterRules(QStringLiteral("shop.service.answers.debug=true"));
        const auto restore = qScopeGuard([] {
            QLoggingCategory::setFilterRules(QString());
            qInstallMessageHandler(g_previousHandler);
        });

        m_server->enqueue(
            FixtureServer::envelopeReply(parse(R"({"shop_id":42,"shop_session":"tok-secret-77"})")));
        RecordingDelegate delegate;
        run("LoginOperation", &delegate);
        QCOMPARE(delegate.count(), 1);
        for (const QString &line : std::as_const(g_logLines)) {
            // Answer log lines begin with "====", so the sign-in must write none and must never
            // show its token.
            QVERIFY2(!line.contains("===="), qPrintable(line));
            QVERIFY2(!line.contains("tok-secret-77"), qPrintable(line));
        }

        // The same road for another class does write its line.
        m_server->enqueue(FixtureServer::envelopeReply(parse(R"({"1":"餐饮"})")));
        // The same road for ShopTypeOperation does write its line, which shows the log was
        // switched on.
        run("ShopTypeOperation", &delegate);
        QCOMPARE(delegate.count(), 2);
        QVERIFY(std::any_of(g_logLines.cbegin(), g_logLines.cend(), [](const QString &line) {
            return line.startsWith("====") && line.contains("餐饮");
        }));
    }

    // "shop.get" keeps the shop without its null members before the screen hears of it; an answer
    // without the shop (no data, a shop without its id, no body at all) is a failure and keeps the
    // stored shop.
    void shopInfoSaved()
    {
        // The fixture's null members are dropped before storing, and nested ones such as extra are
        // kept. The stored shop is read inside the callback to show it was saved first.
        m_server->enqueue(FixtureServer::envelopeReply(fixture("ops_shop.json")));
        RecordingDelegate delegate;
        std::optional<JsonValue> savedAtCallback;
        delegate.onCall = [&](const Call &) { savedAtCallback = ShopInfo::getShopInfo(); };
        run("ShopInfoOperation", &delegate);

        QCOMPARE(describe(delegate.calls), QStringLiteral("opSuccess(ShopInfo(42,小店,city))"));
        QVERIFY(savedAtCallback.has_value());
        const JsonValue want =
            parse(R"({"shop_id":42,"shop_name":"小店","logic_type":"city","platform_ids":[1,3],
                                         "valid_balance":"99.50","extra":{"kept":1}})");
        QVERIFY2(*savedAtCallback == want, qPrintable(jsonText(*savedAtCallback)));

        // Missing data, a shop without its id, a 204 and an empty 200 each fail and leave the
        // stored shop as it was.
        const QList<FixtureServer::Reply> withoutShop = {
            FixtureServer::envelopeReply(JsonValue()), FixtureServer::envelopeReply(JsonObject{}),
            FixtureServer::Reply(204), FixtureServer::Reply(200)};
        for (const FixtureServer::Reply &reply : withoutShop) {
            delegate.calls.clear();
            m_server->enqueue(reply);
            run("ShopInfoOperation", &delegate);
            QCOMPARE(describe(delegate.calls), QStringLiteral("opFail(nothing)"));
            UserDefaults::standard().sync();
            QVERIFY(ShopInfo::getShopInfo() == want);
        }
    }

    // A screen that goes away before the answer hears nothing, but the answer's side effects still
    // happen, and requests nobody keeps run to their end.
    void delegateGoneBeforeAnswer()
    {
        // Both answers are held in the server until releaseHeld, so the delegate can be deleted
        // while the requests are still under way.
        m_server->enqueue(
            "shop.login",
            FixtureServer::envelopeReply(parse(R"({"shop_id":42,"shop_session":"tok-late"})")).held());
        m_server->enqueue("shop.get",
                          FixtureServer::envelopeReply(parse(R"({"shop_id":42,"shop_name":"晚到"})")).held());

        // A raw delegate, deleted by hand midway, stands for a screen that has closed.
        auto *delegate = new RecordingDelegate;
        std::weak_ptr<QvOperation> login;
        std::weak_ptr<QvOperation> shop;
        {
            auto loginOp = kinds()["LoginOperation"].make(delegate, kinds()["LoginOperation"].params());
            auto shopOp = kinds()["ShopInfoOperation"].make(delegate, kinds()["ShopInfoOperation"].params());
            loginOp->executeOp();
            shopOp->executeOp();
            login = loginOp;
            shop = shopOp;
        }
        // Both requests reach the server before the delegate is deleted.
        QVERIFY(m_server->waitForRequests(2));
        QVERIFY(waitUntil([&] { return m_server->heldCount() == 2; }));
        delete delegate;
        m_server->releaseHeld();

        // Both requests end and are freed without anyone holding them.
        QVERIFY(waitUntil([&] { return login.expired() && shop.expired(); }));
        // The late answers still take effect: the session and the shop name are stored.
        QCOMPARE(NSUtil::shop_Session(), QStringLiteral("tok-late"));
        const std::optional<JsonValue> saved = ShopInfo::getShopInfo();
        QVERIFY(saved.has_value());
        QCOMPARE((*saved)["shop_name"].text(), QStringLiteral("晚到"));
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init and cleanup around
// every test function.
QTEST_MAIN(TestOperations)
#include "tst_operations.moc"
