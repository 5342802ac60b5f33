// The service methods of the sandbox: each on its main road with the answer shape the client reads,
// paging, the checks of amounts and ownership, registration and passwords, orders, platforms, top-up.

#include "sandboxtestclient.h"

#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The member at a path of keys and array indexes ("list/0/order_id").
JsonValue at(JsonValue value, const QString &path)
{
    // Walks the path one part at a time. A part that reads as an integer indexes the value only
    // when the value is an array; any other part is looked up as a key. For "list/0/order_id",
    // "list" is a key, "0" takes element 0 of that array, and "order_id" is a key of that element.
    // A numeric part on an object, as in the shop.get_type row's "3", therefore falls back to the
    // key "3".
    for (const QString &part : path.split(u'/')) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        // Without the isArray test, numeric keys of an object such as {"1":…,"6":…} would be read
        // as array positions.
        value = isIndex && value.isArray() ? value.at(index) : value[part];
    }
    return value;
}

// Parses a JSON literal written in the test into the parameter object sent to the service; each
// row and call writes its parameters as JSON text this way.
JsonObject params(const QString &json)
{
    return jsonObject(json.toUtf8());
}

// Takes the current UTC instant and turns it into the Shanghai calendar date in ISO form
// ("yyyy-MM-dd"). Date filters and record days in these tests are written against that day, not
// the machine's local one.
QString today()
{
    return ShanghaiTime::date(QDateTime::currentDateTimeUtc()).toString(Qt::ISODate);
}

// Collects item[key] as text for each element of the array, in list order. The comparisons below
// therefore also check the order the service returns.
QStringList texts(const JsonValue &list, const QString &key)
{
    QStringList out;
    for (const JsonValue &item : list.toArray())
        out << item[key].text();
    return out;
}

// Compared to keys() of an order.get answer with QCOMPARE, which is order-sensitive. This list
// fixes both which members an order record has and the order they come in; a member that is added,
// dropped or moved makes orderRecordShape fail.
const QStringList OrderKeys = {"id",
                               "name",
                               "shop_id",
                               "shop_name",
                               "shop_phone",
                               "from_name",
                               "from_phone",
                               "from_address",
                               "from_latitude",
                               "from_longitude",
                               "order_id",
                               "serial_number",
                               "platform_id",
                               "platform_name",
                               "order_status",
                               "order_status_title",
                               "order_amount",
                               "actual_amount",
                               "discount_amount",
                               "is_collect",
                               "reserve_time",
                               "receive_name",
                               "receive_phone",
                               "address",
                               "create_time",
                               "comfirm_time",
                               "delivery_time",
                               "arrive_time",
                               "cancel_time",
                               "cancel_type_title",
                               "confirm_id",
                               "courier_id",
                               "courier_name",
                               "courier_phone",
                               "remark",
                               "is_retry",
                               "order_sn"};

} // namespace

// One Qt Test object drives one sandbox server and two clients signed in as different shops. Each
// test function gets restored demo data and new sign-ins from init(), so the functions do not
// depend on each other's changes.
class TestSandboxMethods : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all test functions: starts the server and makes both clients.
    void initTestCase();
    // Runs once after all test functions.
    void cleanupTestCase();
    // Runs before each test function, including once per data row of the data-driven ones.
    void init();

    // Each *_data function declares the columns and rows that the function of the same name reads
    // with QFETCH, once per row.
    void mainRoads_data();
    void mainRoads();
    void orderRecordShape();
    void paging_data();
    void paging();
    void anotherShopsRecordsRefused_data();
    void anotherShopsRecordsRefused();
    void amountChecks_data();
    void amountChecks();
    void withdrawalHoldsAmountOncePerDay();
    void sqlLookingInputIsStoredLiterally();
    void registration();
    void passwordResetWithResentCode();
    void passwordChange();
    void offLineAndBatchOrders();
    void reSendAndCancel();
    void statistics();
    void platformBinding();
    void topUp();
    void messages();

private:
    // Returns the id of the first listed order in the given state group whose is_retry equals
    // isRetry. A negative isRetry accepts any order, and an empty string means no order matched.
    QString orderIdInState(SandboxClient &client, const QString &state, qint64 isRetry = -1);
    // Reads the SMS code sent to the phone out of the server log lines collected in m_log.
    QString smsCodeFor(const QString &phone) const;

    // Log lines the server writes through testOptions. Cleared in init, so a test only finds the
    // codes sent during that test.
    QStringList m_log;
    // Owns the server for the whole run; destroyed last in cleanupTestCase.
    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxClient> m_shop;  // the demo shop
    std::unique_ptr<SandboxClient> m_other; // the second shop
};

void TestSandboxMethods::initTestCase()
{
    // Qt's test mode points QStandardPaths at test locations, so the run does not read or write
    // the user's own data directories.
    QStandardPaths::setTestModeEnabled(true);
    // Sets the default configuration before the server is built, so the server sees these
    // defaults.
    Config::setCurrent(Config::defaults());
    // testOptions is handed &m_log, which is how the log lines reach smsCodeFor.
    m_server = std::make_unique<SandboxServer>(testOptions(&m_log));
    // Port 0 lets the server pick any free port. A return of 0 means the start failed, and
    // errorText then explains why.
    const quint16 port = m_server->start(0);
    QVERIFY2(port != 0, qPrintable(m_server->errorText()));
    // Both clients talk to the same server on the picked port; which shop each one acts as is set
    // by the signIn calls in init.
    m_shop = std::make_unique<SandboxClient>(port);
    m_other = std::make_unique<SandboxClient>(port);
}

void TestSandboxMethods::cleanupTestCase()
{
    // The clients are released while the server they talk to still exists; the server goes last.
    m_shop.reset();
    m_other.reset();
    m_server.reset();
}

void TestSandboxMethods::init()
{
    // Each test starts from fresh demo data.
    m_server->service().reset();
    // Without clearing, smsCodeFor could find a code logged by an earlier test for the same phone.
    m_log.clear();
    // The reset ended the old sessions, so both clients sign in again. Later steps rely on m_shop
    // being the demo shop (1001) and m_other the second shop.
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
    QVERIFY(m_other->signIn(SandboxService::SecondDemoPhone));
}

// Asks for the state group with page_size 100 so one page holds the whole group; the pending group
// has 25 demo orders, per the paging rows. The list comes newest first, so the newest match is
// returned.
QString TestSandboxMethods::orderIdInState(SandboxClient &client, const QString &state, qint64 isRetry)
{
    const ServiceReply reply = client.callAs(
        QStringLiteral("order.get_list"),
        {{QStringLiteral("order_status"), state}, {QStringLiteral("page_size"), QStringLiteral("100")}});
    const JsonValue list = reply.data()["list"];
    for (const JsonValue &order : list.toArray()) {
        // For example, state "10" with isRetry 1 skips waiting orders whose is_retry is 2 and
        // returns the newest with 1.
        if (isRetry < 0 || order["is_retry"].intReading() == isRetry)
            return order["order_id"].text();
    }
    // An empty id makes the calling test fail at its own checks, such as the guard in
    // anotherShopsRecordsRefused.
    return QString();
}

QString TestSandboxMethods::smsCodeFor(const QString &phone) const
{
    return smsCodeFromLog(m_log, phone);
}

void TestSandboxMethods::mainRoads_data()
{
    // The name of the service method called for this row.
    QTest::addColumn<QString>("method");
    // True sends the call through callAs as the signed-in shop; false uses plain call.
    // platform.get_list answers differently depending on which one is used.
    QTest::addColumn<bool>("withIds");
    // The parameters as JSON text, turned into an object with ::params in mainRoads.
    QTest::addColumn<QString>("params");
    QTest::addColumn<QStringList>("paths"); // members the client reads; none means "data" is null

    // Computed once, so every row built here uses the same day.
    const QString day = today();
    // Every member of the shop record the client reads must be present and have non-empty text.
    QTest::newRow("shop.get") << "shop.get" << true << "{}"
                              << QStringList{"id",
                                             "name",
                                             "shop_id",
                                             "shop_name",
                                             "shop_phone",
                                             "branch_id",
                                             "is_enabled",
                                             "type",
                                             "shop_operator_name",
                                             "platform_ids",
                                             "latitude",
                                             "longitude",
                                             "address",
                                             "balance",
                                             "frozen_balance",
                                             "valid_balance",
                                             "logic_type"};
    // The answer is an object keyed "1" to "6". at() looks these up as keys because the data is
    // not an array.
    QTest::newRow("shop.get_type") << "shop.get_type" << false << "{}"
                                   << QStringList{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("stats.shop today")
        << "stats.shop" << true << "{}"
        << QStringList{"total_order_number",    "total_new_number",    "total_confirm_number",
                       "total_delivery_number", "total_finish_number", "total_cancel_number",
                       "total_order_amount",    "total_collect_amount"};
    // A range from 2015-05-01 up to today, which covers all the demo data.
    QTest::newRow("stats.shop range")
        << "stats.shop" << true
        << QStringLiteral("{\"start_date\":\"2015-05-01\",\"end_date\":\"%1\"}").arg(day)
        << QStringList{"total_order_number", "total_cancel_number", "total_collect_amount"};
    // The demo shop has at least two bound platforms, since index 1 must exist.
    QTest::newRow("platform.get_list bound")
        << "platform.get_list" << true << "{}"
        << QStringList{"list/0/id",         "list/0/platform_id", "list/0/platform_name",
                       "list/0/is_enabled", "list/0/is_show",     "list/1/platform_id"};
    // Without ids the list holds every platform a shop can bind, at least five of them since index
    // 4 must exist.
    QTest::newRow("platform.get_list all")
        << "platform.get_list" << false << "{}" << QStringList{"list/4/platform_id", "list/4/platform_name"};
    // The ids mix a text "1" and a number 2. The empty path list requires "data" to be null.
    QTest::newRow("platform.bind") << "platform.bind" << true << "{\"platform_ids\":[\"1\",2]}"
                                   << QStringList{};
    // Index 8 requires at least nine couriers in the list.
    QTest::newRow("courier.get_list")
        << "courier.get_list" << true << "{}"
        << QStringList{"list/0/id", "list/0/courier_id", "list/0/courier_name", "list/8/courier_name"};
    // A first page of size 10 over the 25 pending orders must be full, so index 9 has to exist.
    QTest::newRow("order.get_list pending")
        << "order.get_list" << true
        << "{\"order_status\":\"10,20,30\",\"page_size\":\"10\",\"page_no\":\"1\",\"order_by\":\"1\"}"
        << QStringList{"list/9/order_id", "list/0/order_sn", "total", "pages"};
    // Today's orders with is_collect 2 must give at least one order.
    QTest::newRow("order.get_list search")
        << "order.get_list" << true
        << QStringLiteral("{\"start_date\":\"%1\",\"page_no\":\"1\",\"page_size\":\"20\",\"end_date\":\"%1\","
                          "\"is_collect\":\"2\"}")
               .arg(day)
        << QStringList{"list/0/order_id", "total", "pages"};
    // The demo data holds at least two earlier addresses for this phone.
    QTest::newRow("order.get_address")
        << "order.get_address" << true << "{\"receive_phone\":\"13612345678\",\"logic_type\":\"1\"}"
        << QStringList{"list/0/address", "list/1/address"};
    // The empty list here is not the null case: mainRoads returns before reading paths for the two
    // add methods, whose data must read as true.
    QTest::newRow("order.add")
        << "order.add" << true
        << "{\"actual_amount\":\"25.5\",\"is_collect\":\"1\",\"receive_phone\":\"13512345678\","
           "\"address\":\"深圳市南山区科技园\",\"discount_amount\":\"0\",\"platform_id\":\"5\","
           "\"remark\":\"\",\"add_type\":\"1\",\"latitude\":\"22.540503\","
           "\"longitude\":\"113.934528\"}"
        << QStringList{};
    QTest::newRow("order.add_list") << "order.add_list" << true
                                    << "{\"platform_id\":\"1\",\"list\":[{\"serial_number\":\"8001\","
                                       "\"actual_amount\":\"18\",\"is_collect\":2}]}"
                                    << QStringList{};
    // spend_amount sits beside the list at the top level of "data".
    QTest::newRow("balance.get_list")
        << "balance.get_list" << true
        << QStringLiteral("{\"start_time\":\"%1\",\"page_size\":\"10\",\"page_no\":\"1\"}").arg(day)
        << QStringList{"list/0/balance_id", "list/0/balance_type", "list/0/balance_type_title",
                       "list/0/status",     "list/0/status_title", "list/0/amount",
                       "list/0/balance",    "list/0/create_time",  "pages",
                       "spend_amount"};
    // The demo shop must have at least one message.
    QTest::newRow("message.get_list")
        << "message.get_list" << true << "{\"is_pages\":\"true\",\"page_no\":\"1\",\"page_size\":\"20\"}"
        << QStringList{"list/0/message_id",  "list/0/title", "list/0/content",
                       "list/0/create_time", "total",        "pages"};
    // The image captcha needs no signed-in shop.
    QTest::newRow("captcha.image") << "captcha.image" << false
                                   << "{\"width\":\"60.000000\",\"height\":\"30.000000\"}"
                                   << QStringList{"captcha_key", "captcha_base64"};
    // With payment_id 2, "request" is a single text (topUp checks its format), so the path
    // "request" must have non-empty text.
    QTest::newRow("pay.add wallet") << "pay.add" << true
                                    << "{\"total_fee\":\"300\",\"from\":\"ios\",\"payment_id\":\"2\"}"
                                    << QStringList{"pay_sn", "request"};
    // With payment_id 3, "request" is an object, and each listed field inside it must be filled.
    QTest::newRow("pay.add messaging app")
        << "pay.add" << true << "{\"total_fee\":\"100\",\"from\":\"ios\",\"payment_id\":\"3\"}"
        << QStringList{"pay_sn",           "request/partnerid", "request/prepayid",
                       "request/noncestr", "request/timestamp", "request/package",
                       "request/sign"};
    // The version check must return every listed field.
    QTest::newRow("version.get") << "version.get" << true << "{\"app_type\":\"3\",\"app_version\":\"1.0.0\"}"
                                 << QStringList{"version_id", "app_type", "app_version", "description",
                                                "is_reload"};
    // The placeholder is swapped for a real push id in mainRoads before the call.
    QTest::newRow("shop.upload_push_token")
        << "shop.upload_push_token" << true << "{\"push_token\":\"<issued id>\"}" << QStringList{};
    // An advice text is accepted and answered with null data.
    QTest::newRow("advice.add") << "advice.add" << true << "{\"advice_content\":\"希望增加夜间配送\"}"
                                << QStringList{};
}

void TestSandboxMethods::mainRoads()
{
    QFETCH(QString, method);
    QFETCH(bool, withIds);
    QFETCH(QString, params);
    QFETCH(QStringList, paths);
    // A push token binds only when the push side issued it.
    if (params.contains(u"<issued id>"))
        params.replace(QStringLiteral("<issued id>"),
                       m_server->service().registerPushKit(m_server->service().options().config.pushAppKey)->id);

    // The local QString named params hides the helper of the same name, so the helper is reached
    // as ::params.
    const ServiceReply reply =
        withIds ? m_shop->callAs(method, ::params(params)) : m_shop->call(method, ::params(params));
    // HTTP status 200, with success judged by errcode 10000; the message is printed if it is not.
    QCOMPARE(reply.status, 200);
    QVERIFY2(reply.errcode() == 10000, qPrintable(reply.message()));
    // The envelope must hold exactly these three members in this order.
    QCOMPARE(reply.json.toObject().keys(), QStringList({"errcode", "message", "data"}));
    // The two order-adding methods answer with data that reads as true rather than null.
    if (method == QLatin1String("order.add") || method == QLatin1String("order.add_list")) {
        QVERIFY(reply.data().boolReading());
        return;
    }
    // A row with no paths states that "data" is null.
    if (paths.isEmpty()) {
        QVERIFY(reply.data().isNull());
        return;
    }
    // at() on a missing member gives an empty value, so each listed path must exist and have
    // non-empty text. The failing path is printed.
    for (const QString &path : paths) {
        const JsonValue v = at(reply.data(), path);
        QVERIFY2(!v.isEmptyValue() && !v.text().isEmpty(), qPrintable(path));
    }
}

void TestSandboxMethods::orderRecordShape()
{
    // The newest waiting (state 10) order of the demo shop.
    const QString waiting = orderIdInState(*m_shop, QStringLiteral("10"));
    ServiceReply reply = m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), waiting}});
    QCOMPARE(reply.errcode(), qint64(10000));
    // Checks both which members the record has and the order they come in, against OrderKeys.
    QCOMPARE(reply.data().toObject().keys(), OrderKeys);
    QCOMPARE(reply.data()["order_id"].toString(), waiting);
    // The status title must match the Chinese text given for state 10.
    QCOMPARE(reply.data()["order_status_title"].toString(), QStringLiteral("待取单"));
    QVERIFY(reply.data()["is_retry"].isNumber());
    // An order with no courier reports courier id "0", and every time not reached yet carries the
    // same placeholder text as courier_name rather than being empty.
    QCOMPARE(reply.data()["courier_id"].toString(), QStringLiteral("0"));
    QCOMPARE(reply.data()["courier_name"].toString(), QStringLiteral("无"));
    for (const char *time : {"comfirm_time", "delivery_time", "arrive_time", "cancel_time"})
        QCOMPARE(reply.data()[time].toString(), QStringLiteral("无"));
    // create_time must parse as a Shanghai time.
    QVERIFY(ShanghaiTime::parse(reply.data()["create_time"].toString()).has_value());
    // order_sn is exactly 16 digits and nothing else.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{16}$"))
                .match(reply.data()["order_sn"].toString())
                .hasMatch());

    // The id may come back as a number, as the client re-sends ids the way the JSON gave them.
    reply = m_shop->callAs(QStringLiteral("order.get"),
                           {{QStringLiteral("order_id"), JsonValue(waiting.toLongLong())}});
    // Sent as a JSON number, the id still finds the same order and comes back as the same text.
    QCOMPARE(reply.data()["order_id"].toString(), waiting);

    // A finished (state 40) order has its confirm, delivery and arrive times set, no cancel time,
    // and a courier other than "0".
    const QString finished = orderIdInState(*m_shop, QStringLiteral("40"));
    reply = m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), finished}});
    QCOMPARE(reply.data()["order_status_title"].toString(), QStringLiteral("已完成"));
    for (const char *time : {"comfirm_time", "delivery_time", "arrive_time"})
        QVERIFY2(ShanghaiTime::parse(reply.data()[time].toString()).has_value(), time);
    QCOMPARE(reply.data()["cancel_time"].toString(), QStringLiteral("无"));
    QVERIFY(reply.data()["courier_id"].toString() != QLatin1String("0"));

    // An id no order has gets 30001, the same code a refused lookup of another shop's order gets
    // below.
    reply =
        m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), QStringLiteral("999999")}});
    QCOMPARE(reply.errcode(), qint64(30001));
}

void TestSandboxMethods::paging_data()
{
    // The method and parameters of the row.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    // The expected errcode. Rows expecting anything but 10000 stop after that check.
    QTest::addColumn<qint64>("errcode");
    // The expected length of "list" on the requested page.
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("pages");

    // Pending is the three groups 10, 20 and 30, ten orders to a page.
    const QString pending =
        QStringLiteral("{\"order_status\":\"10,20,30\",\"page_size\":\"10\",\"page_no\":\"%1\"}");
    // 25 pending orders at 10 a page gives ceil(25/10) = 3 pages. Page 1 is full, page 3 holds 25
    // - 20 = 5, and page 4 is still a success with an empty list and the same total and pages.
    QTest::newRow("pending, first page")
        << "order.get_list" << pending.arg(1) << qint64(10000) << 10 << qint64(25) << qint64(3);
    QTest::newRow("pending, last page")
        << "order.get_list" << pending.arg(3) << qint64(10000) << 5 << qint64(25) << qint64(3);
    QTest::newRow("pending, past the last")
        << "order.get_list" << pending.arg(4) << qint64(10000) << 0 << qint64(25) << qint64(3);
    // No page_size is given. 21 finished orders spread over 3 pages with 1 on the last only works
    // out for a page size of 10: 10 + 10 + 1.
    QTest::newRow("finished, last page")
        << "order.get_list"
        << "{\"order_status\":\"40\",\"page_no\":\"3\"}" << qint64(10000) << 1 << qint64(21) << qint64(3);
    // The four cancelled orders of states 98 and 99 fit on one page.
    QTest::newRow("cancelled") << "order.get_list"
                               << "{\"order_status\":\"98,99\",\"page_no\":\"1\"}" << qint64(10000) << 4
                               << qint64(4) << qint64(1);
    // A page size of 100 puts all 25 pending orders on a single page.
    QTest::newRow("one big page") << "order.get_list"
                                  << "{\"order_status\":\"10,20,30\",\"page_size\":\"100\"}" << qint64(10000)
                                  << 25 << qint64(25) << qint64(1);
    // 44 messages at 20 a page: pages 1 and 2 are full and page 3 holds 44 - 40 = 4.
    const QString messages =
        QStringLiteral("{\"is_pages\":\"true\",\"page_no\":\"%1\",\"page_size\":\"20\"}");
    QTest::newRow("messages, last page")
        << "message.get_list" << messages.arg(3) << qint64(10000) << 4 << qint64(44) << qint64(3);
    QTest::newRow("messages, past the last")
        << "message.get_list" << messages.arg(4) << qint64(10000) << 0 << qint64(44) << qint64(3);
    const QString balance = QStringLiteral("{\"start_time\":\"%1\",\"page_size\":\"10\",\"page_no\":\"%2\"}");
    // Today the demo shop has 23 balance records; at 10 a page the third page holds 3.
    QTest::newRow("balance today, last page")
        << "balance.get_list" << balance.arg(today()).arg(3) << qint64(10000) << 3 << qint64(23) << qint64(3);
    QTest::newRow("balance today, past the last")
        << "balance.get_list" << balance.arg(today()).arg(4) << qint64(10000) << 0 << qint64(23) << qint64(3);
    // A day with no records gives total 0 and pages 0, not 1.
    QTest::newRow("balance, a day without records") << "balance.get_list" << balance.arg("2015-05-01").arg(1)
                                                    << qint64(10000) << 0 << qint64(0) << qint64(0);
    // The rows from here on are refused with 10006: page 0, a page that is not a number, page size
    // 101 (the messages test shows 100 is accepted), an unknown state in the list, and a balance
    // query without start_time.
    QTest::newRow("page 0") << "order.get_list" << pending.arg(0) << qint64(10006) << 0 << qint64(0)
                            << qint64(0);
    QTest::newRow("page not a number")
        << "order.get_list" << pending.arg("x") << qint64(10006) << 0 << qint64(0) << qint64(0);
    QTest::newRow("page size 101") << "message.get_list"
                                   << "{\"page_no\":\"1\",\"page_size\":\"101\"}" << qint64(10006) << 0
                                   << qint64(0) << qint64(0);
    QTest::newRow("unknown state") << "order.get_list"
                                   << "{\"order_status\":\"10,50\"}" << qint64(10006) << 0 << qint64(0)
                                   << qint64(0);
    QTest::newRow("balance without a day")
        << "balance.get_list"
        << "{\"page_no\":\"1\"}" << qint64(10006) << 0 << qint64(0) << qint64(0);
}

void TestSandboxMethods::paging()
{
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(qint64, errcode);
    QFETCH(int, count);
    QFETCH(qint64, total);
    QFETCH(qint64, pages);

    // Every paging call is made as the signed-in demo shop.
    const ServiceReply reply = m_shop->callAs(method, ::params(params));
    QCOMPARE(reply.errcode(), errcode);
    // Refused rows carry zeros in count, total and pages, but those values are never read.
    if (errcode != 10000)
        return;
    // Each successful answer has "list" as an array, even past the last page.
    QVERIFY(reply.data()["list"].isArray());
    QCOMPARE(reply.data()["list"].toArray().size(), count);
    QCOMPARE(reply.data()["total"].intReading(), total);
    QCOMPARE(reply.data()["pages"].intReading(), pages);
    // The expected states are picked from the row's parameter text: "98,99" for cancelled, a
    // quoted "40" for finished, and the pending three otherwise.
    if (method == QLatin1String("order.get_list")) {
        // Newest first, and only the groups asked for.
        const QStringList states = params.contains(QStringLiteral("98,99")) ? QStringList{"98", "99"}
                                   : params.contains(QStringLiteral("\"40\""))
                                       ? QStringList{"40"}
                                       : QStringList{"10", "20", "30"};
        // create_time is compared as text, so each order's time must not be greater than the one
        // before. The first order is compared with "9999", which no time starting with a
        // four-digit year up to 9999 exceeds.
        QString previous = QStringLiteral("9999");
        const JsonValue list = reply.data()["list"];
        for (const JsonValue &order : list.toArray()) {
            // Every listed order must belong to one of the groups asked for.
            QVERIFY(states.contains(order["order_status"].toString()));
            QVERIFY(order["create_time"].toString() <= previous);
            previous = order["create_time"].toString();
        }
    }
}

void TestSandboxMethods::anotherShopsRecordsRefused_data()
{
    QTest::addColumn<QString>("method");
    // The errcode the second shop gets. Most rows are refused with 30001; a withdrawal naming the
    // demo shop gets 40003.
    QTest::addColumn<qint64>("errcode");

    QTest::newRow("order.get") << "order.get" << qint64(30001);
    QTest::newRow("order.cancel") << "order.cancel" << qint64(30001);
    QTest::newRow("shop.reassign") << "shop.reassign" << qint64(30001);
    QTest::newRow("pay.get") << "pay.get" << qint64(30001);
    QTest::newRow("message.get") << "message.get" << qint64(10000); // answered as "no such message"
    QTest::newRow("balance.withdraw") << "balance.withdraw" << qint64(40003);
}

void TestSandboxMethods::anotherShopsRecordsRefused()
{
    QFETCH(QString, method);
    QFETCH(qint64, errcode);

    // Targets the demo shop makes first: its newest waiting order with is_retry 1, a new payment
    // and its first message.
    const QString orderId = orderIdInState(*m_shop, QStringLiteral("10"), 1);
    const QString paySn =
        m_shop->callAs(QStringLiteral("pay.add"), params("{\"total_fee\":\"10\",\"payment_id\":\"2\"}"))
            .data()["pay_sn"]
            .toString();
    const QString messageId =
        m_shop->callAs(QStringLiteral("message.get_list"), params("{\"page_no\":\"1\"}"))
            .data()["list"]
            .at(0)["message_id"]
            .toString();
    // Without this guard an empty id would be refused for being empty, and the ownership check
    // would pass without being tested.
    QVERIFY(!orderId.isEmpty() && !paySn.isEmpty() && !messageId.isEmpty());

    // One object carries every parameter any of the six methods reads, and the same object is sent
    // to each. owner_id 1001 is the demo shop, which the second shop does not own.
    const JsonObject attempt = {{QStringLiteral("order_id"), orderId},
                                {QStringLiteral("cancel_type"), QStringLiteral("1")},
                                {QStringLiteral("pay_sn"), paySn},
                                {QStringLiteral("message_id"), messageId},
                                {QStringLiteral("amount"), QStringLiteral("1")},
                                {QStringLiteral("owner_id"), QStringLiteral("1001")}};
    // m_other is signed in as the second shop, so each call reaches for a record it does not own.
    const ServiceReply reply = m_other->callAs(method, attempt);
    QCOMPARE(reply.errcode(), errcode);
    // message.get answers the same way as for a message that does not exist (see messages):
    // success with an empty array. The refusals must carry a message.
    if (method == QLatin1String("message.get"))
        QCOMPARE(reply.data(), JsonValue(JsonValue::Array()));
    else
        QVERIFY(!reply.message().isEmpty());

    // Nothing of the demo shop changed.
    const JsonValue order =
        m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), orderId}}).data();
    // The order is still waiting and still has is_retry 1, so neither the cancel nor the reassign
    // took effect.
    QCOMPARE(order["order_status"].toString(), QStringLiteral("10"));
    QCOMPARE(order["is_retry"].intReading(), qint64(1));
    // A frozen balance of 0.00 shows the withdrawal attempt held nothing.
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).data()["frozen_balance"].toString(),
             QStringLiteral("0.00"));
    // The second shop's lists hold only its own records.
    const JsonValue own =
        m_other->callAs(QStringLiteral("order.get_list"), params("{\"page_size\":\"100\"}")).data();
    // The second shop has four orders in all.
    QCOMPARE(own["total"].intReading(), qint64(4));
    // removeDuplicates returns how many entries it dropped. Four orders from one shop give four
    // equal shop_id texts, three of them dropped, so 3 means they all share one shop.
    QCOMPARE(texts(own["list"], QStringLiteral("shop_id")).removeDuplicates(), 3);
}

void TestSandboxMethods::amountChecks_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    QTest::addColumn<qint64>("errcode");

    // %1 is inserted without quotes, so a row can pass the amount as quoted text or as a bare JSON
    // number.
    const QString offLine =
        QStringLiteral("{\"actual_amount\":%1,\"is_collect\":\"2\",\"receive_phone\":\"13512345678\","
                       "\"address\":\"深圳市南山区\",\"platform_id\":\"5\"}");
    // Accepted amounts: up to two decimals, as text or as a JSON number. Refused: three decimals,
    // zero, a negative, exponent text and a leading blank.
    QTest::newRow("order, two decimals") << "order.add" << offLine.arg("\"12.50\"") << qint64(10000);
    QTest::newRow("order, one decimal") << "order.add" << offLine.arg("\"12.5\"") << qint64(10000);
    QTest::newRow("order, a JSON number") << "order.add" << offLine.arg("12.5") << qint64(10000);
    QTest::newRow("order, three decimals") << "order.add" << offLine.arg("\"12.345\"") << qint64(10006);
    QTest::newRow("order, zero") << "order.add" << offLine.arg("\"0\"") << qint64(10006);
    QTest::newRow("order, negative") << "order.add" << offLine.arg("\"-5\"") << qint64(10006);
    QTest::newRow("order, exponent text") << "order.add" << offLine.arg("\"1e2\"") << qint64(10006);
    QTest::newRow("order, blank") << "order.add" << offLine.arg("\" 12\"") << qint64(10006);

    // A top-up runs from 0.01 to 50000 inclusive, with at most two decimals; 50000.01 is refused.
    const QString topUp = QStringLiteral("{\"total_fee\":\"%1\",\"from\":\"ios\",\"payment_id\":\"2\"}");
    QTest::newRow("top-up, smallest") << "pay.add" << topUp.arg("0.01") << qint64(10000);
    QTest::newRow("top-up, largest") << "pay.add" << topUp.arg("50000") << qint64(10000);
    QTest::newRow("top-up, three decimals") << "pay.add" << topUp.arg("1.001") << qint64(10006);
    QTest::newRow("top-up, zero") << "pay.add" << topUp.arg("0") << qint64(10006);
    QTest::newRow("top-up, above the limit") << "pay.add" << topUp.arg("50000.01") << qint64(10006);
    // payment_id 4 is not among the accepted payment services, so the call is refused.
    QTest::newRow("top-up, unknown service")
        << "pay.add"
        << "{\"total_fee\":\"10\",\"payment_id\":\"4\"}" << qint64(10006);

    // The demo shop's valid balance is written {valid}; {valid+} is one cent more.
    const QString withdraw = QStringLiteral("{\"amount\":\"%1\",\"owner_id\":\"1001\"}");
    // Refused with 10006: three decimals, zero, and a point with no digits.
    QTest::newRow("withdraw, three decimals") << "balance.withdraw" << withdraw.arg("1.234") << qint64(10006);
    QTest::newRow("withdraw, zero") << "balance.withdraw" << withdraw.arg("0") << qint64(10006);
    QTest::newRow("withdraw, a lone point") << "balance.withdraw" << withdraw.arg(".") << qint64(10006);
    // One cent above the valid balance gets 40001, while exactly the whole valid balance is
    // allowed.
    QTest::newRow("withdraw, one cent over")
        << "balance.withdraw" << withdraw.arg("{valid+}") << qint64(40001);
    QTest::newRow("withdraw, all of it") << "balance.withdraw" << withdraw.arg("{valid}") << qint64(10000);
}

void TestSandboxMethods::amountChecks()
{
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(qint64, errcode);

    // The valid balance comes from the demo data, so it is read at run time rather than written
    // into the rows.
    const QString valid = m_shop->callAs(QStringLiteral("shop.get")).data()["valid_balance"].toString();
    // Money::parse gives cents. For example "123.45" becomes 12345, and {valid+} becomes
    // Money::format(12346), one cent more.
    const qint64 cents = Money::parse(valid).value();
    QVERIFY(cents > 0);
    // The placeholders differ in their characters, so replacing one never touches the other.
    params.replace(QStringLiteral("{valid+}"), Money::format(cents + 1))
        .replace(QStringLiteral("{valid}"), valid);

    const ServiceReply reply = m_shop->callAs(method, ::params(params));
    QCOMPARE(reply.errcode(), errcode);
    // Every refusal carries a message with at least one Han character.
    if (errcode != 10000)
        QVERIFY(QRegularExpression(QStringLiteral("\\p{Han}")).match(reply.message()).hasMatch());
    // The over-balance refusal must quote the valid balance exactly as shop.get wrote it.
    if (errcode == 40001)
        QVERIFY2(reply.message().contains(valid), qPrintable(reply.message()));
}

void TestSandboxMethods::withdrawalHoldsAmountOncePerDay()
{
    // The shop's balances before the withdrawal, for comparison.
    const JsonValue before = m_shop->callAs(QStringLiteral("shop.get")).data();
    ServiceReply reply = m_shop->callAs(QStringLiteral("balance.withdraw"),
                                        params("{\"amount\":\"100\",\"owner_id\":\"1001\"}"));
    // A successful withdrawal answers with null data.
    QCOMPARE(reply.errcode(), qint64(10000));
    QVERIFY(reply.data().isNull());

    const JsonValue after = m_shop->callAs(QStringLiteral("shop.get")).data();
    // 100 is taken off the valid balance as 10000 cents and shows up as frozen, while the total
    // balance stays the same: the amount is held, not paid out.
    QCOMPARE(*Money::parse(after["valid_balance"]), *Money::parse(before["valid_balance"]) - 10000);
    QCOMPARE(after["frozen_balance"].toString(), QStringLiteral("100.00"));
    QCOMPARE(after["balance"].toString(), before["balance"].toString());

    // Today's balance records, newest first, so element 0 is the withdrawal just made.
    const JsonValue records =
        m_shop
            ->callAs(QStringLiteral("balance.get_list"),
                     params(QStringLiteral("{\"start_time\":\"%1\",\"page_no\":\"1\"}").arg(today())))
            .data();
    // The record carries the withdrawal title, a negative amount of -100.00, and the in-progress
    // status title.
    QCOMPARE(records["list"].at(0)["balance_type_title"].toString(), QStringLiteral("提现"));
    QCOMPARE(records["list"].at(0)["amount"].toString(), QStringLiteral("-100.00"));
    QCOMPARE(records["list"].at(0)["status_title"].toString(), QStringLiteral("处理中"));

    // A second withdrawal on the same day is refused with 40002, even for 1, and the message gives
    // the once-a-day reason.
    reply = m_shop->callAs(QStringLiteral("balance.withdraw"),
                           params("{\"amount\":\"1\",\"owner_id\":\"1001\"}"));
    QCOMPARE(reply.errcode(), qint64(40002));
    QVERIFY(reply.message().contains(QStringLiteral("每日只能提现一次")));
}

void TestSandboxMethods::sqlLookingInputIsStoredLiterally()
{
    // Quotes, a statement terminator, a comment marker and both LIKE wildcards, all of which must
    // come back exactly as sent.
    const QString advice = QStringLiteral("'); DROP TABLE orders; -- \"引号\" %_");
    QCOMPARE(
        m_shop->callAs(QStringLiteral("advice.add"), {{QStringLiteral("advice_content"), advice}}).errcode(),
        qint64(10000));
    // Read straight from the server's state rather than through a service answer; "advice" is an
    // array whose first element is this advice.
    const JsonValue stored = m_shop->state().value(QStringLiteral("advice")).at(0);
    QCOMPARE(stored["content"].toString(), advice);
    // Stored under the demo shop, 1001.
    QCOMPARE(stored["shop_id"].toString(), QStringLiteral("1001"));

    // Holds only single quotes, so putting it into the JSON text below keeps the JSON valid.
    const QString remark = QStringLiteral("x' OR '1'='1");
    QCOMPARE(
        m_shop
            ->callAs(
                QStringLiteral("order.add"),
                params(QStringLiteral(
                           "{\"actual_amount\":\"9\",\"is_collect\":\"2\",\"receive_phone\":\"13512345678\","
                           "\"address\":\"A\",\"remark\":\"%1\"}")
                           .arg(remark)))
            .errcode(),
        qint64(10000));
    // The newest waiting order is the one just added, since lists come newest first.
    const JsonValue newest =
        m_shop
            ->callAs(QStringLiteral("order.get_list"), params("{\"order_status\":\"10\",\"page_no\":\"1\"}"))
            .data()["list"]
            .at(0);
    QCOMPARE(newest["remark"].toString(), remark);

    // Search texts match literally: wildcards and quotes find nothing.
    for (const auto &[key, value] :
         {std::pair{"serial_number", "%"}, std::pair{"serial_number", "_"}, std::pair{"tail_number", "%"},
          std::pair{"tail_number", "' OR '1'='1"}}) {
        // Each search covers every day from 2015-05-01 to today with one literal pattern, so a
        // total of 0 shows the pattern matched nothing rather than acting as a wildcard or a
        // condition.
        JsonObject search =
            params(QStringLiteral("{\"start_date\":\"2015-05-01\",\"end_date\":\"%1\"}").arg(today()));
        // The key is inserted beside the date range in the same search object.
        search.insert(QString::fromUtf8(key), QString::fromUtf8(value));
        const ServiceReply reply = m_shop->callAs(QStringLiteral("order.get_list"), search);
        QCOMPARE(reply.errcode(), qint64(10000));
        QCOMPARE(reply.data()["total"].intReading(), qint64(0));
    }
    // A phone text built as a condition matches no stored address and gives an empty list.
    QCOMPARE(m_shop
                 ->callAs(QStringLiteral("order.get_address"),
                          {{QStringLiteral("receive_phone"), QStringLiteral("' OR 1=1 --")}})
                 .data()["list"],
             JsonValue(JsonValue::Array()));
    // The tables are all still there.
    QCOMPARE(m_shop->callAs(QStringLiteral("order.get_list"), params("{\"order_status\":\"10,20,30\"}"))
                 .data()["total"]
                 .intReading(),
             qint64(26));
}

void TestSandboxMethods::registration()
{
    // A phone with no shop in the demo data.
    const QString phone = QStringLiteral("13712345678");
    // The image captcha is asked for without a signed-in shop.
    ServiceReply image = m_shop->call(QStringLiteral("captcha.image"),
                                      params("{\"width\":\"80.000000\",\"height\":\"40.000000\"}"));
    const QString imageKey = image.data()["captcha_key"].toString();
    // The key has at least 32 characters.
    QVERIFY(imageKey.size() >= 32); // 128 bits or more
    QImage picture;
    // captcha_base64 must decode to a PNG that QImage can load.
    QVERIFY(picture.loadFromData(QByteArray::fromBase64(image.data()["captcha_base64"].toString().toLatin1()),
                                 "PNG"));
    // The picture is twice the width and height asked for: 80 by 40 gives 160 by 80.
    QCOMPARE(picture.size(), QSize(160, 80));

    // The answer for this key, taken from the test client; it has four characters.
    const QString code = m_shop->captchaCode(imageKey);
    QCOMPARE(code.size(), 4);
    // Asks for an SMS code with is_check true, using the image key and the typed answer.
    auto askSms = [&](const QString &key, const QString &typed) {
        return m_shop->call(QStringLiteral("captcha.sms"), {{QStringLiteral("phone_number"), phone},
                                                            {QStringLiteral("captcha_key"), key},
                                                            {QStringLiteral("captcha_content"), typed},
                                                            {QStringLiteral("is_check"), JsonValue(true)}});
    };
    // The wrong answer is chosen so it can never equal the real one. A wrong answer gets 20010 and
    // does not use up the key, since the right answer works next.
    QCOMPARE(askSms(imageKey, code == QLatin1String("0000") ? QStringLiteral("1111") : QStringLiteral("0000"))
                 .errcode(),
             qint64(20010));
    // The right answer gives a new SMS key, and the code goes to the log.
    const ServiceReply sms = askSms(imageKey, code);
    QCOMPARE(sms.errcode(), qint64(10000));
    const QString smsKey = sms.data()["captcha_key"].toString();
    QVERIFY(smsKey.size() >= 32);
    // The SMS code has six characters.
    const QString smsCode = smsCodeFor(phone);
    QCOMPARE(smsCode.size(), 6);
    // An image captcha serves once.
    QCOMPARE(askSms(imageKey, code).errcode(), qint64(20010));

    // Everything shop.add needs. Each wrong variant below changes one member of a copy.
    JsonObject details = {{QStringLiteral("captcha_key"), smsKey},
                          {QStringLiteral("shop_name"), QStringLiteral("新开张面馆")},
                          {QStringLiteral("captcha_content"), smsCode},
                          {QStringLiteral("shop_phone"), QStringLiteral("0755-26001234")},
                          {QStringLiteral("new_password"), QStringLiteral("noodle2016")},
                          {QStringLiteral("repeat_password"), QStringLiteral("noodle2016")},
                          {QStringLiteral("shop_operator_name"), QStringLiteral("刘师傅")},
                          {QStringLiteral("address"), QStringLiteral("深圳市南山区后海大道1号")},
                          {QStringLiteral("city"), QStringLiteral("深圳市")},
                          {QStringLiteral("latitude"), QStringLiteral("22.520000")},
                          {QStringLiteral("longitude"), QStringLiteral("113.940000")},
                          {QStringLiteral("day_total"), QStringLiteral("50")},
                          {QStringLiteral("type"), QStringLiteral("1")}};
    // A repeat password that differs, or a missing type, gets 10006. A wrong SMS code, picked so
    // it cannot match, gets 20010. None of these uses up the code, since the full details succeed
    // afterwards.
    JsonObject wrong = details;
    wrong.insert(QStringLiteral("repeat_password"), QStringLiteral("noodle2017"));
    QCOMPARE(m_shop->call(QStringLiteral("shop.add"), wrong).errcode(), qint64(10006));
    wrong = details;
    wrong.remove(QStringLiteral("type"));
    QCOMPARE(m_shop->call(QStringLiteral("shop.add"), wrong).errcode(), qint64(10006));
    wrong = details;
    wrong.insert(QStringLiteral("captcha_content"),
                 smsCode == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    QCOMPARE(m_shop->call(QStringLiteral("shop.add"), wrong).errcode(), qint64(20010));

    // The full details register the shop.
    QCOMPARE(m_shop->call(QStringLiteral("shop.add"), details).errcode(), qint64(10000));
    // The code is used up; the phone cannot be registered twice.
    QCOMPARE(m_shop->call(QStringLiteral("shop.add"), details).errcode(), qint64(20010));

    // A separate client signs in as the new shop with the password it registered.
    SandboxClient newShop(m_server->port());
    QVERIFY(newShop.signIn(phone, QStringLiteral("noodle2016")));
    const JsonValue shop = newShop.callAs(QStringLiteral("shop.get")).data();
    QCOMPARE(shop["shop_name"].toString(), QStringLiteral("新开张面馆"));
    QCOMPARE(shop["shop_phone"].toString(), QStringLiteral("0755-26001234"));
    // A new shop starts with a zero balance and no bound platforms.
    QCOMPARE(shop["balance"].toString(), QStringLiteral("0.00"));
    QCOMPARE(newShop.callAs(QStringLiteral("platform.get_list")).data()["list"],
             JsonValue(JsonValue::Array()));
}

void TestSandboxMethods::passwordResetWithResentCode()
{
    const QString phone = SandboxService::DemoPhone;
    // Asks for a reset code; the returned key is what forget_password must be given.
    const QString smsKey = m_shop->askSmsCode(phone);
    const QString firstCode = smsCodeFor(phone);
    // The re-send from the overlay (no is_check) keeps the key the code step holds.
    const QString imageKey = m_shop->newImageCaptcha();
    // Sent without is_check.
    const ServiceReply resent = m_shop->call(
        QStringLiteral("captcha.sms"), {{QStringLiteral("phone_number"), phone},
                                        {QStringLiteral("captcha_key"), imageKey},
                                        {QStringLiteral("captcha_content"), m_shop->captchaCode(imageKey)}});
    // The second send answers with the same key the first one gave.
    QCOMPARE(resent.data()["captcha_key"].toString(), smsKey);
    // The code after the second send. It may by chance equal the first.
    const QString secondCode = smsCodeFor(phone);

    // Resets with the key from the first send and the given code.
    auto reset = [&](const QString &code) {
        return m_shop->call(QStringLiteral("shop.forget_password"),
                            {{QStringLiteral("shop_phone"), phone},
                             {QStringLiteral("captcha_key"), smsKey},
                             {QStringLiteral("captcha_content"), code},
                             {QStringLiteral("new_password"), QStringLiteral("fresh2016")},
                             {QStringLiteral("repeat_password"), QStringLiteral("fresh2016")}});
    };
    // The old code is only shown to be refused when it differs from the new one; if they match by
    // chance, that check is skipped.
    if (firstCode != secondCode)
        QCOMPARE(reset(firstCode).errcode(), qint64(20010));
    // The newest code resets the password.
    QCOMPARE(reset(secondCode).errcode(), qint64(10000));
    // Every session of the shop has ended; the other shop's goes on.
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).errcode(), qint64(20026));
    // The second shop's session still works after the demo shop's reset.
    QCOMPARE(m_other->callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));

    // A separate client: the old password is refused and the new one signs in.
    SandboxClient client(m_server->port());
    QVERIFY(!client.signIn(phone, DemoPassword));
    QVERIFY(client.signIn(phone, QStringLiteral("fresh2016")));
}

void TestSandboxMethods::passwordChange()
{
    // Changes the demo shop's password through its own session.
    auto change = [&](const char *oldPassword, const char *newPassword, const char *repeat) {
        return m_shop->callAs(QStringLiteral("shop.change_password"),
                              {{QStringLiteral("old_password"), QString::fromUtf8(oldPassword)},
                               {QStringLiteral("new_password"), QString::fromUtf8(newPassword)},
                               {QStringLiteral("repeat_password"), QString::fromUtf8(repeat)}});
    };
    // A session from an earlier sign-in on another device, replaced by the current one.
    SandboxClient earlier(m_server->port());
    // earlier takes m_shop's ids before m_shop signs in again, so earlier holds the session the
    // new sign-in replaces.
    earlier.setIds(m_shop->ids());
    QVERIFY(m_shop->signIn(SandboxService::DemoPhone));
    // A replaced session gets 20027, which differs from the 20026 an ended session gets after the
    // change.
    QCOMPARE(earlier.callAs(QStringLiteral("shop.get")).errcode(), qint64(20027));
    // Lists the shop_id of each session in the server state, so sessions of each shop can be
    // counted.
    auto sessions = [this] {
        QStringList shops;
        const JsonValue::Array list = m_shop->state().value(QStringLiteral("sessions")).toArray();
        for (const JsonValue &session : list)
            shops << session["shop_id"].text();
        return shops;
    };
    // The replaced session is still stored, so the demo shop has two.
    QCOMPARE(sessions().count(QStringLiteral("1001")), 2);

    // In turn: a wrong old password gets 20011, a repeat that differs gets 10006, a five-character
    // new password gets 10006, and a ten-character one is accepted.
    QCOMPARE(change("wrong-one", "better2016", "better2016").errcode(), qint64(20011));
    QCOMPARE(change("kmr123456", "better2016", "better2017").errcode(), qint64(10006));
    QCOMPARE(change("kmr123456", "short", "short").errcode(), qint64(10006));
    QCOMPARE(change("kmr123456", "better2016", "better2016").errcode(), qint64(10000));
    // The shop stays signed in with its session; every other session of the shop has ended.
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).errcode(), qint64(10000));
    // After the change the replaced session has ended and now gets 20026.
    QCOMPARE(earlier.callAs(QStringLiteral("shop.get")).errcode(), qint64(20026));
    // Only the current demo session stays, and the second shop's one session is untouched.
    QCOMPARE(sessions().count(QStringLiteral("1001")), 1);
    QCOMPARE(sessions().count(QStringLiteral("1002")), 1);
    // The old password no longer signs in and the new one does.
    SandboxClient client(m_server->port());
    QVERIFY(!client.signIn(SandboxService::DemoPhone, DemoPassword));
    QVERIFY(client.signIn(SandboxService::DemoPhone, QStringLiteral("better2016")));
}

void TestSandboxMethods::offLineAndBatchOrders()
{
    // An order entered by hand on platform 5 with no courier.
    ServiceReply reply = m_shop->callAs(
        QStringLiteral("order.add"),
        params("{\"actual_amount\":\"25.5\",\"is_collect\":\"1\",\"receive_phone\":\"13512345678\","
               "\"address\":\"深圳湾1号\","
               "\"discount_amount\":\"0\",\"platform_id\":\"5\",\"remark\":\"不要辣\",\"add_type\":\"1\","
               "\"latitude\":\"0\",\"longitude\":\"0\"}"));
    QCOMPARE(reply.errcode(), qint64(10000));
    // The newest pending order is the one just added.
    JsonValue newest = m_shop
                           ->callAs(QStringLiteral("order.get_list"),
                                    params("{\"order_status\":\"10,20,30\",\"page_no\":\"1\"}"))
                           .data()["list"]
                           .at(0);
    QCOMPARE(newest["order_status"].toString(), QStringLiteral("10"));
    // Platform 5 shows the off-line platform name, and the amount "25.5" comes back as "25.50".
    QCOMPARE(newest["platform_name"].toString(), QStringLiteral("线下订单"));
    QCOMPARE(newest["actual_amount"].toString(), QStringLiteral("25.50"));
    QCOMPARE(newest["is_collect"].toString(), QStringLiteral("1"));
    QCOMPARE(newest["receive_phone"].toString(), QStringLiteral("13512345678"));
    QCOMPARE(newest["address"].toString(), QStringLiteral("深圳湾1号"));
    QCOMPARE(newest["remark"].toString(), QStringLiteral("不要辣"));
    // The new address is offered first for that phone.
    QCOMPARE(m_shop
                 ->callAs(QStringLiteral("order.get_address"),
                          {{QStringLiteral("receive_phone"), QStringLiteral("13512345678")}})
                 .data()["list"]
                 .at(0)["address"]
                 .toString(),
             QStringLiteral("深圳湾1号"));

    // With a chosen courier the order is accepted at once.
    reply =
        m_shop->callAs(QStringLiteral("order.add"),
                       params("{\"actual_amount\":\"8\",\"is_collect\":\"2\",\"receive_phone\":\"88886666\","
                              "\"address\":\"后海\",\"courier_id\":\"2001\"}"));
    // With courier 2001 the new order goes straight to state 20 and gets a confirm time.
    QCOMPARE(reply.errcode(), qint64(10000));
    // The newest state-20 order is the one just added.
    newest = m_shop->callAs(QStringLiteral("order.get_list"), params("{\"order_status\":\"20\"}"))
                 .data()["list"]
                 .at(0);
    // The courier name matches the demo courier 2001.
    QCOMPARE(newest["courier_name"].toString(), QStringLiteral("张伟"));
    QVERIFY(ShanghaiTime::parse(newest["comfirm_time"].toString()).has_value());
    // A courier id no courier has, or an order with no receive_phone, is refused with 10006.
    QCOMPARE(
        m_shop
            ->callAs(QStringLiteral("order.add"),
                     params("{\"actual_amount\":\"8\",\"is_collect\":\"2\",\"receive_phone\":\"88886666\","
                            "\"address\":\"后海\",\"courier_id\":\"9999\"}"))
            .errcode(),
        qint64(10006));
    QCOMPARE(m_shop
                 ->callAs(QStringLiteral("order.add"),
                          params("{\"actual_amount\":\"8\",\"is_collect\":\"2\",\"address\":\"后海\"}"))
                 .errcode(),
             qint64(10006));

    // A batch is stored whole or not at all: one row that cannot be an order refuses it, naming the
    // row, and none of its good rows is stored; without that row it becomes waiting orders that can
    // be re-sent.
    const QString goodRows =
        QStringLiteral("{\"serial_number\":\"A001\",\"actual_amount\":\"12.5\",\"is_collect\":1},"
                       "{\"serial_number\":\"A002\",\"actual_amount\":\"8\",\"is_collect\":2}");
    // Today's orders searched by the serial text "A00". It finds both A001 and A002 (total 2
    // below), so the serial search matches part of a number.
    const auto batchOrders = [&] {
        return m_shop
            ->callAs(
                QStringLiteral("order.get_list"),
                params(QStringLiteral("{\"start_date\":\"%1\",\"end_date\":\"%1\",\"serial_number\":\"A00\"}")
                           .arg(today())))
            .data();
    };
    // Each bad row has an empty serial, three decimals, a zero amount or is_collect 3. It is
    // placed after the two good rows, so it is always the third row.
    for (const char *bad : {"{\"serial_number\":\"\",\"actual_amount\":\"5\",\"is_collect\":2}",
                            "{\"serial_number\":\"B1\",\"actual_amount\":\"12.345\",\"is_collect\":1}",
                            "{\"serial_number\":\"B1\",\"actual_amount\":\"0\",\"is_collect\":1}",
                            "{\"serial_number\":\"B1\",\"actual_amount\":\"12\",\"is_collect\":3}"}) {
        // arg with two strings fills %1 with the good rows and %2 with the bad one.
        reply = m_shop->callAs(QStringLiteral("order.add_list"),
                               params(QStringLiteral("{\"platform_id\":\"1\",\"list\":[%1,%2]}")
                                          .arg(goodRows, QString::fromUtf8(bad))));
        // The bad row is printed if the refusal code is wrong.
        QVERIFY2(reply.errcode() == 10006, bad);
        // The message must name the third row.
        QVERIFY2(reply.message().contains(QStringLiteral("第3单")), qPrintable(reply.message()));
        // None of the good rows was stored.
        QCOMPARE(batchOrders()["total"].intReading(), qint64(0));
    }
    // The same two rows without the bad one are accepted with data true.
    reply = m_shop->callAs(QStringLiteral("order.add_list"),
                           params(QStringLiteral("{\"platform_id\":\"1\",\"list\":[%1]}").arg(goodRows)));
    QCOMPARE(reply.data(), JsonValue(true));
    const JsonValue batch = batchOrders();
    QCOMPARE(batch["total"].intReading(), qint64(2));
    // Newest first: A002 (8.00, is_collect 2) comes before A001 (12.50, 1).
    QCOMPARE(texts(batch["list"], QStringLiteral("actual_amount")), QStringList({"8.00", "12.50"}));
    QCOMPARE(texts(batch["list"], QStringLiteral("is_collect")), QStringList({"2", "1"}));
    // Both batch orders have is_retry 1.
    QCOMPARE(texts(batch["list"], QStringLiteral("is_retry")), QStringList({"1", "1"}));
    // Both carry the name of platform 1.
    QCOMPARE(texts(batch["list"], QStringLiteral("platform_name")), QStringList({"美味外卖", "美味外卖"}));

    // An empty batch: "data" false, and no order is made.
    reply = m_shop->callAs(QStringLiteral("order.add_list"), params("{\"platform_id\":\"1\",\"list\":[]}"));
    // An empty list is a success, yet "data" is false.
    QCOMPARE(reply.errcode(), qint64(10000));
    QCOMPARE(reply.data(), JsonValue(false));
    // 29 = 25 demo pending orders + the off-line order + the courier order + the two batch orders;
    // the refused batches and the empty one added nothing.
    QCOMPARE(m_shop->callAs(QStringLiteral("order.get_list"), params("{\"order_status\":\"10,20,30\"}"))
                 .data()["total"]
                 .intReading(),
             qint64(29));
    // An unknown platform is refused even with an empty list.
    QCOMPARE(m_shop->callAs(QStringLiteral("order.add_list"), params("{\"platform_id\":\"77\",\"list\":[]}"))
                 .errcode(),
             qint64(10006));
}

void TestSandboxMethods::reSendAndCancel()
{
    // The newest waiting order with is_retry 1, and the newest with is_retry 2.
    const QString retry = orderIdInState(*m_shop, QStringLiteral("10"), 1);
    const QString resent = orderIdInState(*m_shop, QStringLiteral("10"), 2);
    // Returns the data of shop.reassign: true when the order was re-sent.
    auto reassign = [&](const QString &id) {
        return m_shop->callAs(QStringLiteral("shop.reassign"), {{QStringLiteral("order_id"), id}}).data();
    };
    // In these cases only a waiting order with is_retry 1 that has not been re-sent yet answers
    // true. A second try, an order with is_retry 2 and a state-20 order all answer false.
    QCOMPARE(reassign(retry), JsonValue(true));
    QCOMPARE(reassign(retry), JsonValue(false));
    QCOMPARE(reassign(resent), JsonValue(false));
    QCOMPARE(reassign(orderIdInState(*m_shop, QStringLiteral("20"))), JsonValue(false));

    // Cancels an order with the given cancel type.
    auto cancel = [&](const QString &id, const char *type) {
        return m_shop->callAs(
            QStringLiteral("order.cancel"),
            {{QStringLiteral("order_id"), id}, {QStringLiteral("cancel_type"), QString::fromUtf8(type)}});
    };
    // Cancel type 5 is refused with 10006 and type 2 is accepted, so the order is still open for
    // the accepted cancel.
    QCOMPARE(cancel(retry, "5").errcode(), qint64(10006));
    QCOMPARE(cancel(retry, "2").errcode(), qint64(10000));
    const JsonValue order =
        m_shop->callAs(QStringLiteral("order.get"), {{QStringLiteral("order_id"), retry}}).data();
    // The cancelled order is in state 99, with the cancelled title, the title of cancel type 2,
    // and a cancel time that parses.
    QCOMPARE(order["order_status"].toString(), QStringLiteral("99"));
    QCOMPARE(order["order_status_title"].toString(), QStringLiteral("已取消"));
    QCOMPARE(order["cancel_type_title"].toString(), QStringLiteral("发错货"));
    QVERIFY(ShanghaiTime::parse(order["cancel_time"].toString()).has_value());
    // A second cancel, and a cancel of a delivered order, are refused.
    QCOMPARE(cancel(retry, "1").errcode(), qint64(30002));
    // A finished order cannot be cancelled either.
    QCOMPARE(cancel(orderIdInState(*m_shop, QStringLiteral("40")), "1").errcode(), qint64(30002));
    // An order in state 30 can still be cancelled, here with type 3.
    QCOMPARE(cancel(orderIdInState(*m_shop, QStringLiteral("30")), "3").errcode(), qint64(10000));
}

void TestSandboxMethods::statistics()
{
    // Returns the data of stats.shop for the given range.
    auto figures = [&](const JsonObject &range) {
        const ServiceReply reply = m_shop->callAs(QStringLiteral("stats.shop"), range);
        return reply.data();
    };
    // No range means today.
    const JsonValue day = figures({});
    // The five state counts add up to total_order_number.
    qint64 parts = 0;
    for (const char *key : {"total_new_number", "total_confirm_number", "total_delivery_number",
                            "total_finish_number", "total_cancel_number"})
        parts += day[key].intReading();
    QCOMPARE(day["total_order_number"].intReading(), parts);
    // Today there are 10 new, 10 confirmed and 5 in delivery, which together make the 25 pending
    // orders.
    QCOMPARE(day["total_new_number"].intReading(), qint64(10));
    QCOMPARE(day["total_confirm_number"].intReading(), qint64(10));
    QCOMPARE(day["total_delivery_number"].intReading(), qint64(5));
    // The collected amount never exceeds the order amount.
    QVERIFY(Money::parse(day["total_collect_amount"]).value() <=
            Money::parse(day["total_order_amount"]).value());

    // A range of days counts the days before too; an explicit today is the same as none.
    const JsonValue week = figures(
        params(QStringLiteral("{\"start_date\":\"%1\",\"end_date\":\"%2\"}")
                   .arg(QDate::fromString(today(), Qt::ISODate).addDays(-6).toString(Qt::ISODate), today())));
    // Today minus 6 days up to today spans seven days and counts more orders than today alone. All
    // 21 finished orders, the same 21 that paging lists, fall in that week.
    QVERIFY(week["total_order_number"].intReading() > day["total_order_number"].intReading());
    QCOMPARE(week["total_finish_number"].intReading(), qint64(21));
    // Giving today as both start and end gives exactly the figures of no range.
    QCOMPARE(figures(params(QStringLiteral("{\"start_date\":\"%1\",\"end_date\":\"%1\"}").arg(today()))),
             day);

    // A start after the end is refused.
    QCOMPARE(m_shop
                 ->callAs(QStringLiteral("stats.shop"),
                          params("{\"start_date\":\"2016-10-02\",\"end_date\":\"2016-10-01\"}"))
                 .errcode(),
             qint64(10006));
    // Dates with points instead of ISO dashes are refused.
    QCOMPARE(m_shop
                 ->callAs(QStringLiteral("stats.shop"),
                          params("{\"start_date\":\"2016.10.01\",\"end_date\":\"2016.10.02\"}"))
                 .errcode(),
             qint64(10006));
}

void TestSandboxMethods::platformBinding()
{
    // Returns the ids of the demo shop's bound platforms in listed order.
    auto bound = [&] {
        return texts(m_shop->callAs(QStringLiteral("platform.get_list")).data()["list"],
                     QStringLiteral("platform_id"));
    };
    // The demo shop starts bound to 1 and 2.
    QCOMPARE(bound(), QStringList({"1", "2"}));
    // Texts and numbers alike, in the order given.
    QCOMPARE(
        m_shop->callAs(QStringLiteral("platform.bind"), params("{\"platform_ids\":[\"4\",3]}")).errcode(),
        qint64(10000));
    // The new binding replaces the old one and keeps the given order, which shop.get also shows as
    // "4,3".
    QCOMPARE(bound(), QStringList({"4", "3"}));
    QCOMPARE(m_shop->callAs(QStringLiteral("shop.get")).data()["platform_ids"].toString(),
             QStringLiteral("4,3"));
    // An unknown platform changes nothing.
    QCOMPARE(m_shop->callAs(QStringLiteral("platform.bind"), params("{\"platform_ids\":[\"1\",\"99\"]}"))
                 .errcode(),
             qint64(10006));
    // Platform 5, used for off-line orders, is not in the bindable list (1, 2, 3, 4, 0), so
    // binding it is refused.
    QCOMPARE(m_shop->callAs(QStringLiteral("platform.bind"), params("{\"platform_ids\":[\"5\"]}")).errcode(),
             qint64(10006));
    // After both refusals the binding is still 4 and 3.
    QCOMPARE(bound(), QStringList({"4", "3"}));
    // An empty list is accepted and unbinds everything.
    QCOMPARE(m_shop->callAs(QStringLiteral("platform.bind"), params("{\"platform_ids\":[]}")).errcode(),
             qint64(10000));
    QCOMPARE(m_shop->callAs(QStringLiteral("platform.get_list")).data()["list"],
             JsonValue(JsonValue::Array()));
    // Without ids: every platform a shop can bind.
    QCOMPARE(texts(m_shop->call(QStringLiteral("platform.get_list")).data()["list"],
                   QStringLiteral("platform_id")),
             QStringList({"1", "2", "3", "4", "0"}));
    // Another shop's binding is its own.
    QCOMPARE(texts(m_other->callAs(QStringLiteral("platform.get_list")).data()["list"],
                   QStringLiteral("platform_id")),
             QStringList());
}

void TestSandboxMethods::topUp()
{
    // The valid balance in cents before the top-up.
    const qint64 validBefore =
        *Money::parse(m_shop->callAs(QStringLiteral("shop.get")).data()["valid_balance"]);
    // A wallet top-up of 300.
    ServiceReply reply = m_shop->callAs(
        QStringLiteral("pay.add"), params("{\"total_fee\":\"300\",\"from\":\"ios\",\"payment_id\":\"2\"}"));
    const QString paySn = reply.data()["pay_sn"].toString();
    const QString order = reply.data()["request"].toString();
    // The request text is a chain of key="value" pairs joined by &, starting with partner and
    // ending with sign.
    QVERIFY(QRegularExpression(QStringLiteral("^partner=\"[^\"]+\"(&[a-z_]+=\"[^\"]*\")+&sign=\"[^\"]+\"$"))
                .match(order)
                .hasMatch());
    // out_trade_no carries the pay_sn, the subject is the top-up text, and total_fee is written
    // with two decimals.
    QVERIFY(order.contains(QStringLiteral("&out_trade_no=\"%1\"&").arg(paySn)));
    QVERIFY(order.contains(QStringLiteral("&subject=\"余额充值\"&")));
    QVERIFY(order.contains(QStringLiteral("&total_fee=\"300.00\"&")));

    // Returns is_finish of the payment as text: "0" while open and "1" once paid.
    auto finished = [&](const QString &sn) {
        return m_shop->callAs(QStringLiteral("pay.get"), {{QStringLiteral("pay_sn"), sn}})
            .data()["is_finish"]
            .toString();
    };
    QCOMPARE(finished(paySn), QStringLiteral("0"));
    // The sandbox's simulation endpoint settles the payment as paid.
    m_shop->sim(QStringLiteral("pay"),
                {{QStringLiteral("pay_sn"), paySn}, {QStringLiteral("outcome"), QStringLiteral("paid")}});
    QCOMPARE(finished(paySn), QStringLiteral("1"));
    // 300 credited is 30000 cents on the valid balance.
    QCOMPARE(*Money::parse(m_shop->callAs(QStringLiteral("shop.get")).data()["valid_balance"]),
             validBefore + 30000);
    // The newest balance record of today, which is the top-up.
    const JsonValue record =
        m_shop
            ->callAs(QStringLiteral("balance.get_list"),
                     params(QStringLiteral("{\"start_time\":\"%1\",\"page_no\":\"1\"}").arg(today())))
            .data()["list"]
            .at(0);
    QCOMPARE(record["balance_type_title"].toString(), QStringLiteral("充值"));
    QCOMPARE(record["amount"].toString(), QStringLiteral("300.00"));
    // The record's balance equals the new valid balance.
    QCOMPARE(*Money::parse(record["balance"]), validBefore + 30000);
    // A payment settles once.
    QCOMPARE(m_shop
                 ->post(QStringLiteral("/sim/pay"),
                        QStringLiteral("{\"pay_sn\":\"%1\",\"outcome\":\"paid\"}").arg(paySn).toUtf8())
                 .status,
             400);

    // The messaging app's payment, found by its prepay id, fails: nothing is credited.
    reply = m_shop->callAs(QStringLiteral("pay.add"),
                           params("{\"total_fee\":\"100\",\"from\":\"ios\",\"payment_id\":\"3\"}"));
    // For payment_id 3, "request" is an object and its prepayid identifies the payment.
    const QString prepayId = reply.data()["request"]["prepayid"].toString();
    // Here the simulation finds the payment by prepay_id instead of pay_sn and reports a failure.
    m_shop->sim(QStringLiteral("pay"), {{QStringLiteral("prepay_id"), prepayId},
                                        {QStringLiteral("outcome"), QStringLiteral("failed")}});
    // The failed payment stays unfinished and the balance keeps only the earlier 300.
    QCOMPARE(finished(reply.data()["pay_sn"].toString()), QStringLiteral("0"));
    QCOMPARE(*Money::parse(m_shop->callAs(QStringLiteral("shop.get")).data()["valid_balance"]),
             validBefore + 30000);

    // An unknown pay_sn gets 30001; no pay_sn at all gets 10006.
    QCOMPARE(m_shop->callAs(QStringLiteral("pay.get"), {{QStringLiteral("pay_sn"), QStringLiteral("123")}})
                 .errcode(),
             qint64(30001));
    QCOMPARE(m_shop->callAs(QStringLiteral("pay.get")).errcode(), qint64(10006));
}

void TestSandboxMethods::messages()
{
    // All 44 messages on one page of 100.
    const JsonValue list =
        m_shop
            ->callAs(QStringLiteral("message.get_list"), params("{\"page_no\":\"1\",\"page_size\":\"100\"}"))
            .data()["list"];
    QCOMPARE(list.toArray().size(), 44);
    const JsonValue first = list.at(0);
    // The id is sent as the very JSON value the list gave.
    const ServiceReply reply =
        m_shop->callAs(QStringLiteral("message.get"), {{QStringLiteral("message_id"), first["message_id"]}});
    // The single message equals its list entry and has exactly four members, in this order.
    QCOMPARE(reply.data(), first);
    QCOMPARE(reply.data().toObject().keys(), QStringList({"message_id", "title", "content", "create_time"}));

    // The one deleted message, and one that never was, answer with an empty array.
    const QStringList ids = texts(list, QStringLiteral("message_id"));
    // Looks for the first id from 1 to 45 that is not listed, taken to be the deleted one. If the
    // ids were 1 to 45 without 7, it would be "7".
    QString deleted;
    for (int id = 1; id <= 45 && deleted.isEmpty(); ++id) {
        if (!ids.contains(QString::number(id)))
            deleted = QString::number(id);
    }
    // The loop stops at the first gap, and a gap must exist.
    QVERIFY(!deleted.isEmpty());
    // A deleted id, an id that never existed and a non-numeric id all get success with an empty
    // array.
    for (const QString &id : {deleted, QStringLiteral("999999"), QStringLiteral("abc")}) {
        const ServiceReply missing =
            m_shop->callAs(QStringLiteral("message.get"), {{QStringLiteral("message_id"), id}});
        QCOMPARE(missing.errcode(), qint64(10000));
        QCOMPARE(missing.data(), JsonValue(JsonValue::Array()));
    }
}

// Generates the main function that runs every private slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSandboxMethods)
#include "tst_sandboxmethods.moc"
