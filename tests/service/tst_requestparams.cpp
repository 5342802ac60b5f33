/*
 * Checks that each request-parameter builder returns exactly the JSON object a row expects, with
 * value types compared as well as values. A name-keyed table of lambdas calls the builders. Each
 * data row pairs a builder name with a stored sign-in state and the expected object, and the test
 * writes that state into UserDefaults before calling the builder. Separate tests cover the two id
 * sources, the device-to-model_sdk_int mapping, and a round trip through a local FixtureServer,
 * which shows that the types survive signing and transport. The Config captured at start is
 * restored after all tests, because the round trip repoints the endpoint.
 */
#include "config.h"
#include "fixtureserver.h"
#include "isolatedstate.h"
#include "jsontestutil.h"
#include "nsutil.h"
#include "operations.h"
#include "qvjsonutility.h"
#include "requestparams.h"
#include "userdefaults.h"
#include "waituntil.h"

#include <QTest>

#include <functional>

using namespace RequestParams;

namespace {

// Renders a value as JSON text for failure messages; when jsonValueFromObject gives an empty
// optional, the placeholder "<unwritable>" keeps the message printable.
QString show(const JsonValue &value)
{
    return QvJsonUtility::jsonValueFromObject(value).value_or(QStringLiteral("<unwritable>"));
}

// Replaces the stored sign-in state with the members of `state` (a JSON object; an absent member
// leaves that key unstored).
void setStoredState(const QString &state)
{
    // All three keys are removed first so a row never inherits members from the previous one; e.g.
    // SignedInNoPush after SignedIn leaves push_token absent rather than "pt-1".
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key :
         {UserDefaults::ShopIdKey, UserDefaults::ShopSessionKey, UserDefaults::PushTokenKey})
        defaults.remove(key);
    // Each member is stored with its JSON type as parsed, so shop_id 42 is stored as a number and
    // "" as an empty text, which the rows use to tell stored ids from accessor texts; keys outside
    // the three are stored too, not filtered.
    const JsonValue wanted = parse(state);
    for (const auto &[key, value] : wanted.toObject())
        defaults.setValue(key, value);
}

// Every builder by a name the rows use.
const QHash<QString, std::function<JsonObject()>> &builders()
{
    // Function-local static built once on first use; each lambda calls its builder afresh, so the
    // builder sees whatever state setStoredState wrote just before. Row builder names must match
    // these keys exactly.
    static const QHash<QString, std::function<JsonObject()>> all = {
        {"shopLogin phone6 wifi",
         [] {
             // Phone idiom with longer side 667 yields model_sdk_int "Phone6" in the expected row;
             // the password keeps its inner space and the network type is passed as text.
             return shopLogin("13800000000", "pa ss", {DeviceProfileInfo::Idiom::Phone, 667},
                              QString("WiFi"));
         }},
        {"shopLogin pad unset net",
         [] {
             // Pad idiom and nullopt network type: the expected rows contain neither model_sdk_int
             // nor network_type.
             return shopLogin("13800000000", "pw", {DeviceProfileInfo::Idiom::Pad, 1024}, std::nullopt);
         }},
        {"shopAdd full",
         [] {
             // Positional aggregate initialization, so order decides each member; the expected row
             // shows the second value landing in captcha_content and the third in shop_name, with
             // type given as a text.
             ShopAddFields f{"ck",        "1234", "小店",      "021-555",    "pw1", "pw1",       "王五",
                             "中山路1号", "上海", "31.230416", "121.473701", "30",  QString("2")};
             return shopAdd(f);
         }},
        {"shopAdd sparse",
         [] {
             // Only a name set, city set to an empty text and type to nullopt; the expected row
             // keeps only shop_name, so empty texts and absent type are both dropped.
             ShopAddFields f;
             f.shop_name = "小店";
             f.city = "";
             f.type = std::nullopt;
             return shopAdd(f);
         }},
        {"shopForgetPassword", [] { return shopForgetPassword("13800000000", "ck", "5678", "n1", "n2"); }},
        {"shopChangePassword", [] { return shopChangePassword("old", "new", "new2"); }},
        {"shopGet accessor", [] { return shopGet(IdSource::Accessor); }},
        {"shopGet stored", [] { return shopGet(IdSource::Stored); }},
        {"shopGetType", [] { return shopGetType(); }},
        {"shopReassign accessor", [] { return shopReassign(IdSource::Accessor, JsonValue(qint64(9001))); }},
        {"shopReassign stored", [] { return shopReassign(IdSource::Stored, JsonValue("A-77")); }},
        {"shopUploadPushToken", [] { return shopUploadPushToken("reg-1"); }},
        {"orderGet", [] { return orderGet(JsonValue(qint64(9001))); }},
        {"orderGet without order", [] { return orderGet(JsonValue()); }},
        {"orderGetList", [] { return orderGetList("10,20,30", 3); }},
        {"orderSearch full",
         [] {
             // All six criteria set; the expected row keeps platform_id as the number 4, while the
             // page argument 2 becomes text "2" and page_size is the fixed text "20".
             SearchInfo s{JsonValue("2015-05-01"), JsonValue("2015-05-31"), JsonValue(qint64(4)),
                          JsonValue("1"),          JsonValue("8888"),       JsonValue("1234")};
             return orderSearch(s, 2);
         }},
        {"orderSearch empty criteria",
         [] {
             // Empty texts and nulls for the four criteria; the row expects them all dropped,
             // leaving the dates, page number and page size.
             SearchInfo s{JsonValue("2015-05-01"), JsonValue("2015-05-02"),
                          JsonValue(""),           JsonValue(),
                          JsonValue(""),           JsonValue()};
             return orderSearch(s, 1);
         }},
        {"orderGetAddress", [] { return orderGetAddress("13900000000"); }},
        {"orderAdd geocoded chosen courier",
         [] {
             // Sixth value is a numeric courier sent as is (courier_id 5); the seventh is null so
             // it does not override. Geocoded coordinates are formatted with six decimals: 31.2304
             // becomes "31.230400".
             OffLineOrderFields f{"25.5",      1,    "13900000000", "人民路2号", "", JsonValue(qint64(5)),
                                  JsonValue(), true, 31.2304,       121.4737};
             return orderAdd(f);
         }},
        {"orderAdd add-on not geocoded",
         [] {
             // The seventh value "c-9" is set and the row expects courier_id "c-9", so it takes
             // precedence over the sixth; with geocoding false, latitude and longitude are sent as
             // "0" and is_collect 2 becomes text "2".
             OffLineOrderFields f{
                 "8", 2, "88886666", "人民路3号", "快", JsonValue(qint64(5)), JsonValue("c-9"), false, 0, 0};
             return orderAdd(f);
         }},
        {"orderAddList none chosen",
         [] {
             // Null chosen platform gives platform_id text "1"; list items keep is_collect as an
             // integer and keep empty serial and amount as empty texts, unlike shop.add which
             // drops empties.
             return orderAddList(JsonValue(), {OrderInfo("SN1", "12.5", 1), OrderInfo("", "", 2)});
         }},
        {"orderAddList chosen",
         [] { return orderAddList(JsonValue(qint64(3)), {OrderInfo("SN2", "7", 2)}); }},
        {"orderCancel", [] { return orderCancel(JsonValue("9001"), 3); }},
        {"courierGetList", [] { return courierGetList(); }},
        {"statsShop accessor", [] { return statsShop(IdSource::Accessor); }},
        {"statsShop stored", [] { return statsShop(IdSource::Stored); }},
        {"statsShopHistory range", [] { return statsShopHistory("2015-05-01", "2015-06-01"); }},
        {"statsShopHistory half range", [] { return statsShopHistory("2015-05-01", ""); }},
        {"platformGetList accessor", [] { return platformGetList(IdSource::Accessor); }},
        {"platformGetList stored", [] { return platformGetList(IdSource::Stored); }},
        {"platformGetAll", [] { return platformGetAll(); }},
        {"platformBind",
         [] {
             // The null third id is dropped and the rest keep their own types, giving platform_ids
             // [3,"7"].
             return platformBind({JsonValue(qint64(3)), JsonValue("7"), JsonValue()});
         }},
        {"platformBind none", [] { return platformBind({}); }},
        {"balanceGetList", [] { return balanceGetList("2015-05-20", 2); }},
        {"balanceWithdraw", [] { return balanceWithdraw("100.5"); }},
        {"payAdd wallet", [] { return payAdd("50", PayChannel::Wallet); }},
        {"payAdd messaging", [] { return payAdd("50", PayChannel::Messaging); }},
        {"payGet known", [] { return payGet(QString("P123")); }},
        {"payGet unknown", [] { return payGet(std::nullopt); }},
        {"captchaImage phone step", [] { return captchaImage(60, 30); }},
        {"captchaImage overlay", [] { return captchaImage(80, 40.5); }},
        {"captchaSmsChecked", [] { return captchaSmsChecked("13800000000", "ck", "ab12"); }},
        {"captchaSms", [] { return captchaSms("13800000000", "ck", "ab12"); }},
        {"messageGetList", [] { return messageGetList(4); }},
        {"messageGet", [] { return messageGet(JsonValue(qint64(11))); }},
        {"adviceAdd", [] { return adviceAdd(" 很好用 "); }},
        {"versionGet", [] { return versionGet(); }},
    };
    return all;
}

// SignedIn stores shop_id as a number, so Stored-source builders send 42 while Accessor-source
// builders send "42". SignedOut holds empty texts with a token still stored; Nothing stores no key
// at all.
const char *SignedIn = R"({"shop_id":42,"shop_session":"s3cr3t","push_token":"pt-1"})";
const char *SignedInNoPush = R"({"shop_id":42,"shop_session":"s3cr3t"})";
const char *SignedOut = R"({"shop_id":"","shop_session":"","push_token":"pt-1"})";
const char *Nothing = R"({})";

} // namespace

// QTest data-driven test class; each slot with a _data partner runs once per row added there.
class TestRequestParams : public QObject
{
    Q_OBJECT

private:
    // initTestCase fails the whole run if this does not report valid.
    IsolatedState m_state;
    // Captured in initTestCase and restored in cleanupTestCase, because typesSurviveSigning
    // replaces the endpoint with the fixture server's URL.
    Config m_savedConfig;

private slots:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        m_savedConfig = Config::current();
    }

    void cleanupTestCase() { Config::setCurrent(m_savedConfig); }

    // Every builder's exact dictionary, types included (a number stays a number, a text a text).
    void builders_data()
    {
        // builder is a key into builders(), state is a JSON object string for setStoredState, and
        // expected is a JSON object string compared by JsonValue equality, so 42 and "42" differ.
        QTest::addColumn<QString>("builder");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expected");

        QTest::newRow("login: stored token, network type, Phone6")
            << "shopLogin phone6 wifi" << SignedIn
            << R"({"shop_phone":"13800000000","password":"pa ss","push_token":"pt-1","servicer_type":"1",
                  "network_type":"WiFi","model_sdk_int":"Phone6"})";
        // With no push_token key stored, login still sends push_token as an empty text;
        // message.get_list instead leaves it out in the same state.
        QTest::newRow("login: no token stored sends an empty one; pad and unset network left out")
            << "shopLogin pad unset net" << SignedInNoPush
            << R"({"shop_phone":"13800000000","password":"pw","push_token":"","servicer_type":"1"})";
        // A state holding only an empty token gives the same object as an absent one, since login
        // sends no ids.
        QTest::newRow("login: a stored empty token is sent")
            << "shopLogin pad unset net"
            << R"({"push_token":""})"
            << R"({"shop_phone":"13800000000","password":"pw","push_token":"","servicer_type":"1"})";
        QTest::newRow("shop.add: every member")
            << "shopAdd full" << Nothing
            << R"({"captcha_key":"ck","shop_name":"小店","captcha_content":"1234","shop_phone":"021-555",
                  "new_password":"pw1","repeat_password":"pw1","shop_operator_name":"王五","address":"中山路1号",
                  "city":"上海","latitude":"31.230416","longitude":"121.473701","day_total":"30","type":"2"})";
        QTest::newRow("shop.add: empty members and no type left out")
            << "shopAdd sparse" << Nothing << R"({"shop_name":"小店"})";
        QTest::newRow("shop.forget_password")
            << "shopForgetPassword" << SignedIn
            << R"({"shop_phone":"13800000000","captcha_key":"ck","captcha_content":"5678",
                  "new_password":"n1","repeat_password":"n2"})";
        QTest::newRow("shop.change_password: stored ids as stored")
            << "shopChangePassword" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","old_password":"old","new_password":"new",
                  "repeat_password":"new2"})";
        // Accessor ids are texts even though shop_id is stored as the number 42.
        QTest::newRow("shop.get accessor ids are texts")
            << "shopGet accessor" << SignedIn << R"({"shop_id":"42","shop_session":"s3cr3t"})";
        QTest::newRow("shop.get stored ids keep the number")
            << "shopGet stored" << SignedIn << R"({"shop_id":42,"shop_session":"s3cr3t"})";
        // After sign-out, the stored ids are empty texts and are sent as such rather than omitted.
        QTest::newRow("shop.get stored after sign-out: empty texts")
            << "shopGet stored" << SignedOut << R"({"shop_id":"","shop_session":""})";
        QTest::newRow("shop.get_type") << "shopGetType" << SignedIn << "{}";
        QTest::newRow("shop.reassign accessor, numeric order id")
            << "shopReassign accessor" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","order_id":9001})";
        QTest::newRow("shop.reassign stored, text order id")
            << "shopReassign stored" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","order_id":"A-77"})";
        QTest::newRow("shop.upload_push_token")
            << "shopUploadPushToken" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","push_token":"reg-1"})";
        QTest::newRow("order.get") << "orderGet" << SignedIn
                                   << R"({"shop_id":42,"shop_session":"s3cr3t","order_id":9001})";
        // A null order id leaves order_id out entirely.
        QTest::newRow("order.get without an order")
            << "orderGet without order" << SignedIn << R"({"shop_id":42,"shop_session":"s3cr3t"})";
        QTest::newRow("order.get_list from the list")
            << "orderGetList" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","order_status":"10,20,30","page_size":"10",
                  "page_no":"3","order_by":"1"})";
        QTest::newRow("order.get_list search, every criterion")
            << "orderSearch full" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","start_date":"2015-05-01","page_no":"2",
                  "page_size":"20","end_date":"2015-05-31","platform_id":4,"is_collect":"1",
                  "serial_number":"8888","tail_number":"1234"})";
        QTest::newRow("order.get_list search, empty criteria left out")
            << "orderSearch empty criteria" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","start_date":"2015-05-01","page_no":"1",
                  "page_size":"20","end_date":"2015-05-02"})";
        QTest::newRow("order.get_address")
            << "orderGetAddress" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","receive_phone":"13900000000","logic_type":"1"})";
        QTest::newRow("order.add geocoded, chosen courier")
            << "orderAdd geocoded chosen courier" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","actual_amount":"25.5","is_collect":"1",
                  "receive_phone":"13900000000","address":"人民路2号","discount_amount":"0","platform_id":"5",
                  "remark":"","courier_id":5,"add_type":"1","latitude":"31.230400","longitude":"121.473700"})";
        QTest::newRow("order.add add-on: the order's courier wins; not geocoded")
            << "orderAdd add-on not geocoded" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","actual_amount":"8","is_collect":"2",
                  "receive_phone":"88886666","address":"人民路3号","discount_amount":"0","platform_id":"5",
                  "remark":"快","courier_id":"c-9","add_type":"1","latitude":"0","longitude":"0"})";
        QTest::newRow("order.add_list: platform 1 when none chosen, integer is_collect")
            << "orderAddList none chosen" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","platform_id":"1","list":[
                  {"serial_number":"SN1","actual_amount":"12.5","is_collect":1},
                  {"serial_number":"","actual_amount":"","is_collect":2}]})";
        QTest::newRow("order.add_list: chosen platform as the service gave it")
            << "orderAddList chosen" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","platform_id":3,"list":[
                  {"serial_number":"SN2","actual_amount":"7","is_collect":2}]})";
        QTest::newRow("order.cancel")
            << "orderCancel" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","order_id":"9001","cancel_type":"3"})";
        QTest::newRow("courier.get_list")
            << "courierGetList" << SignedIn << R"({"shop_id":42,"shop_session":"s3cr3t"})";
        QTest::newRow("stats.shop accessor")
            << "statsShop accessor" << SignedIn << R"({"shop_id":"42","shop_session":"s3cr3t"})";
        QTest::newRow("stats.shop stored")
            << "statsShop stored" << SignedIn << R"({"shop_id":42,"shop_session":"s3cr3t"})";
        QTest::newRow("stats.shop history range")
            << "statsShopHistory range" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","start_date":"2015-05-01","end_date":"2015-06-01"})";
        // Only a start date is given, and the row expects neither date member, so both must be
        // non-empty to be sent.
        QTest::newRow("stats.shop history, half a range sends neither")
            << "statsShopHistory half range" << SignedIn << R"({"shop_id":42,"shop_session":"s3cr3t"})";
        QTest::newRow("platform.get_list accessor")
            << "platformGetList accessor" << SignedIn << R"({"shop_id":"42","shop_session":"s3cr3t"})";
        QTest::newRow("platform.get_list stored")
            << "platformGetList stored" << SignedIn << R"({"shop_id":42,"shop_session":"s3cr3t"})";
        QTest::newRow("platform.get_list all") << "platformGetAll" << SignedIn << "{}";
        QTest::newRow("platform.bind: ids as given, empty ones dropped")
            << "platformBind" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","platform_ids":[3,"7"]})";
        QTest::newRow("platform.bind: an empty list is sent")
            << "platformBind none" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","platform_ids":[]})";
        QTest::newRow("balance.get_list")
            << "balanceGetList" << SignedIn
            << R"({"shop_session":"s3cr3t","shop_id":42,"start_time":"2015-05-20","page_size":"10","page_no":"2"})";
        // owner_id repeats the shop id as a text.
        QTest::newRow("balance.withdraw: owner is the shop id text")
            << "balanceWithdraw" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","amount":"100.5","owner_id":"42"})";
        QTest::newRow("pay.add wallet")
            << "payAdd wallet" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","total_fee":"50","from":"ios","payment_id":"2"})";
        QTest::newRow("pay.add messaging app")
            << "payAdd messaging" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","total_fee":"50","from":"ios","payment_id":"3"})";
        QTest::newRow("pay.get") << "payGet known" << SignedIn
                                 << R"({"shop_id":"42","shop_session":"s3cr3t","pay_sn":"P123"})";
        // With nothing stored, pay.get still sends shop_id as "" but no session, and a nullopt
        // pay_sn is omitted.
        QTest::newRow("pay.get before sign-in: empty shop id, no session, no pay_sn")
            << "payGet unknown" << Nothing << R"({"shop_id":""})";
        QTest::newRow("captcha.image phone step")
            << "captchaImage phone step" << Nothing << R"({"width":"60.000000","height":"30.000000"})";
        QTest::newRow("captcha.image overlay")
            << "captchaImage overlay" << Nothing << R"({"width":"80.000000","height":"40.500000"})";
        // is_check is the JSON boolean true, not a text.
        QTest::newRow("captcha.sms phone step: is_check true")
            << "captchaSmsChecked" << Nothing
            << R"({"phone_number":"13800000000","captcha_key":"ck","captcha_content":"ab12","is_check":true})";
        QTest::newRow("captcha.sms overlay: no is_check")
            << "captchaSms" << Nothing
            << R"({"phone_number":"13800000000","captcha_key":"ck","captcha_content":"ab12"})";
        QTest::newRow("message.get_list with a stored token")
            << "messageGetList" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","is_pages":"true","page_no":"4","push_token":"pt-1",
                  "page_size":"20"})";
        QTest::newRow("message.get_list without a stored token")
            << "messageGetList" << SignedInNoPush
            << R"({"shop_id":42,"shop_session":"s3cr3t","is_pages":"true","page_no":"4","page_size":"20"})";
        // With only an empty token stored, no ids are sent and the empty token is kept, unlike the
        // absent-token row above.
        QTest::newRow("message.get_list with a stored empty token")
            << "messageGetList"
            << R"({"push_token":""})"
            << R"({"is_pages":"true","page_no":"4","push_token":"","page_size":"20"})";
        QTest::newRow("message.get") << "messageGet" << SignedIn
                                     << R"({"shop_id":"42","shop_session":"s3cr3t","message_id":11})";
        QTest::newRow("advice.add: the text as it stands")
            << "adviceAdd" << SignedIn
            << R"({"shop_id":42,"shop_session":"s3cr3t","advice_content":" 很好用 "})";
        QTest::newRow("version.get")
            << "versionGet" << SignedIn
            << R"({"shop_id":"42","shop_session":"s3cr3t","app_type":"3","app_version":"1.0.0"})";
    }

    void builders()
    {
        QFETCH(QString, builder);
        QFETCH(QString, state);
        QFETCH(QString, expected);

        // Checked first because QHash::value returns an empty std::function for a missing key, and
        // calling that throws std::bad_function_call instead of failing cleanly.
        QVERIFY2(::builders().contains(builder), qPrintable(builder));
        setStoredState(state);
        // State is written before the builder runs because builders read UserDefaults at call
        // time; wrapping the object in JsonValue compares it whole, member types included.
        const JsonValue built(::builders().value(builder)());
        const JsonValue want = parse(expected);
        QVERIFY2(built == want,
                 qPrintable(QStringLiteral("built %1\nwanted %2").arg(show(built), show(want))));
    }

    // Stored ids are sent only when stored and as stored; accessor ids always, as texts.
    void idsBySource_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("accessor");

        // Before sign-in the Stored source yields an empty object, while the Accessor source still
        // yields both keys as empty texts.
        QTest::newRow("before sign-in") << "before"
                                        << "{}"
                                        << R"({"shop_id":"","shop_session":""})";
        QTest::newRow("after sign-in") << "signedIn"
                                       << R"({"shop_id":42,"shop_session":"s3cr3t"})"
                                       << R"({"shop_id":"42","shop_session":"s3cr3t"})";
        QTest::newRow("after sign-out") << "signedOut"
                                        << R"({"shop_id":"","shop_session":""})"
                                        << R"({"shop_id":"","shop_session":""})";
    }

    void idsBySource()
    {
        QFETCH(QString, stage);
        QFETCH(QString, stored);
        QFETCH(QString, accessor);

        // Always cleared first so stages start from nothing; signOut then runs on a signed-in
        // state, and the row expects both stored values turned into empty texts rather than
        // removed.
        setStoredState(Nothing);
        if (stage != "before")
            setStoredState(SignedIn);
        if (stage == "signedOut")
            UserDefaults::signOut();

        const JsonValue byStore(shopIds(IdSource::Stored));
        const JsonValue byAccessor(shopIds(IdSource::Accessor));
        QVERIFY2(byStore == parse(stored), qPrintable(show(byStore)));
        QVERIFY2(byAccessor == parse(accessor), qPrintable(show(byAccessor)));
    }

    void modelSdkInt_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<qreal>("longerSide");
        // An empty expected text means model_sdk_int must be absent, not present with an empty
        // value.
        QTest::addColumn<QString>("expected"); // "" = left out

        // The idiom travels through the data table as an int and is cast back to the enum in the
        // test.
        const int phone = int(DeviceProfileInfo::Idiom::Phone);
        const int pad = int(DeviceProfileInfo::Idiom::Pad);
        const int unknown = int(DeviceProfileInfo::Idiom::Unknown);
        QTest::newRow("320x480 phone") << phone << qreal(480) << "Phone4s";
        QTest::newRow("320x568 phone") << phone << qreal(568) << "Phone5";
        QTest::newRow("375x667 phone") << phone << qreal(667) << "Phone6";
        QTest::newRow("414x736 phone") << phone << qreal(736) << "Phone6P";
        // Only exact longer sides map to a model: 700 matches none of 480, 568, 667 or 736, so the
        // member is left out.
        QTest::newRow("phone of another size") << phone << qreal(700) << "";
        QTest::newRow("768x1024 pad") << pad << qreal(1024) << "";
        // A pad never gets a model, even at a phone's size, while an unknown idiom at 667 is
        // treated like a phone.
        QTest::newRow("pad with a phone's size") << pad << qreal(667) << "";
        QTest::newRow("unknown idiom 375x667") << unknown << qreal(667) << "Phone6";
    }

    void modelSdkInt()
    {
        QFETCH(int, idiom);
        QFETCH(qreal, longerSide);
        QFETCH(QString, expected);

        // Cleared so the stored token from an earlier test cannot vary what shopLogin builds.
        setStoredState(Nothing);
        const DeviceProfileInfo device{DeviceProfileInfo::Idiom(idiom), longerSide};
        const JsonObject params = shopLogin("1", "2", device, std::nullopt);
        if (expected.isEmpty())
            QVERIFY(!params.contains("model_sdk_int"));
        else
            QVERIFY(params.value("model_sdk_int") == JsonValue(expected));
    }

    // Built parameters go through the real signer and arrive at a server with their types intact.
    void typesSurviveSigning()
    {
        // Local server that records each request; the endpoint is pointed at it through
        // Config::setCurrent.
        FixtureServer server;
        QVERIFY(server.isListening());
        Config config = Config::current();
        config.endpoint = server.url();
        Config::setCurrent(config);

        setStoredState(SignedIn);
        // Three objects chosen for their types: a boolean, an integer inside a list next to the
        // text amount "12.50" with its trailing zero, and formatted doubles.
        const QList<JsonObject> sent = {
            captchaSmsChecked("13800000000", "ck", "ab12"),
            orderAddList(JsonValue(), {OrderInfo("SN1", "12.50", 1)}),
            captchaImage(60, 30),
        };
        // Parallel to sent; index i pairs a method with its parameters, and this order is what the
        // received checks below assume.
        const QList<ServiceMethod> methods = {ServiceMethod::CaptchaSms, ServiceMethod::OrderAddList,
                                              ServiceMethod::CaptchaImage};
        for (qsizetype i = 0; i < sent.size(); ++i) {
            // Each operation is run and waited on before the next starts, so requests arrive in
            // send order; the QVERIFY fails if waitUntil returns false while the operation is
            // still running.
            auto op =
                std::make_shared<QvOperation>(nullptr, OpInfo::forMethod(methodName(methods[i]), sent[i]));
            op->executeOp();
            QVERIFY(waitUntil([&] { return !op->isRunning(); }));
        }
        // Exactly three requests, one per operation.
        QCOMPARE(server.receivedCount(), 3);
        const QList<FixtureServer::ReceivedRequest> received = server.received();

        QCOMPARE(received[0].serviceMethod, QStringLiteral("captcha.sms"));
        QVERIFY(received[0].paramsIsObject);
        QVERIFY(received[0].params.value("is_check") == JsonValue(true));

        QCOMPARE(received[1].serviceMethod, QStringLiteral("order.add_list"));
        // First list item: is_collect must still be the integer 1 and the amount the text "12.50".
        const JsonValue item = received[1].params.value("list").at(0);
        QVERIFY(item["is_collect"] == JsonValue(1));
        QVERIFY(item["actual_amount"] == JsonValue("12.50"));
        QVERIFY(received[1].params.value("platform_id") == JsonValue("1"));
        QVERIFY(received[1].params.value("shop_id") == JsonValue("42"));

        QCOMPARE(received[2].serviceMethod, QStringLiteral("captcha.image"));
        QVERIFY(received[2].params.value("width") == JsonValue("60.000000"));
        QVERIFY(received[2].params.value("height") == JsonValue("30.000000"));
        // Every received params object must equal its built object member for member, so nothing
        // was added, dropped or retyped on the way.
        for (qsizetype i = 0; i < sent.size(); ++i)
            QVERIFY(JsonValue(received[i].params) == JsonValue(sent[i]));
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestRequestParams)
#include "tst_requestparams.moc"
