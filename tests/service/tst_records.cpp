/*
 * Tests how the record classes read JSON values. Each class is reached by name through a table of
 * type-erased callbacks, so data-driven tests can add one row per class and input value. The
 * callbacks wrap infoFromDict followed by toVariantMap, and arrayFromArray reduced to its size.
 * The checks can therefore work on field-name maps instead of on each concrete type. everyKeyAs
 * builds one object holding the member keys the expectations name, so a single input shows which
 * key each field reads and how text, structures and non-objects are treated. Other tests cover
 * exact value keeping, array reading, ordering and equality, the integer is_retry, object-only
 * notice data, and records carried in a QVariant.
 */
#include "jsontestutil.h"
#include "qvjsonutility.h"
#include "records.h"

#include <QTest>

#include <functional>

namespace {

// Every record class by name: its infoFromDict seen through toVariantMap, and arrayFromArray's size.
struct RecordKind
{
    // The record built from a value, flattened to field name → QVariant, so tests compare maps
    // without knowing the type.
    std::function<QVariantMap(const JsonValue &)> fromDict;
    // nullopt when arrayFromArray gives nothing, otherwise the list size; arrayFromArray_data
    // encodes the nullopt case as count -1.
    std::function<std::optional<qsizetype>(const JsonValue &)> arrayCount;
};

// Instantiated once per class in kinds(). R must offer static infoFromDict and arrayFromArray, and
// toVariantMap on an instance.
template <class R> RecordKind kind()
{
    // Both lambdas capture nothing, so a RecordKind carries no state beyond the type it was made
    // for.
    return {[](const JsonValue &v) { return R::infoFromDict(v).toVariantMap(); },
            [](const JsonValue &v) -> std::optional<qsizetype> {
                const std::optional<QList<R>> list = R::arrayFromArray(v);
                // Only the count survives here; element order and content are checked in
                // arrayKeepsOrderAndEmptyElements.
                return list ? std::optional<qsizetype>(list->size()) : std::nullopt;
            }};
}

// The static local is built on the first call and shared by every data and test function. A name
// missing from it makes value() return a RecordKind with empty std::function members, and calling
// those throws std::bad_function_call.
const QHash<QString, RecordKind> &kinds()
{
    // Eleven classes. QHash iteration order is unspecified, so rows made from kinds().keys() come
    // in hash order, not this listing order.
    static const QHash<QString, RecordKind> all = {
        {"BaseInfo", kind<BaseInfo>()},       {"ShopInfo", kind<ShopInfo>()},
        {"StatsInfo", kind<StatsInfo>()},     {"JPushInfo", kind<JPushInfo>()},
        {"MessageInfo", kind<MessageInfo>()}, {"UserInfo", kind<UserInfo>()},
        {"OrderList", kind<OrderList>()},     {"CourierInfo", kind<CourierInfo>()},
        {"BalanceInfo", kind<BalanceInfo>()}, {"PlatformInfo", kind<PlatformInfo>()},
        {"UpdateInfo", kind<UpdateInfo>()},
    };
    // A reference to the static, valid for the life of the program.
    return all;
}

// An object with every member the record classes read, each set to the value made for its key.
JsonValue everyKeyAs(const std::function<JsonValue(const QString &key)> &valueOf)
{
    // A key read by several classes (id, name, balance, create_time) appears once here, so all
    // those classes see the same member.
    const char *keys[] = {"id",
                          "name",
                          "shop_id",
                          "shop_name",
                          "shop_phone",
                          "branch_id",
                          "branch_name",
                          "is_enabled",
                          "type",
                          "type_title",
                          "shop_operator_name",
                          "platform_ids",
                          "latitude",
                          "longitude",
                          "address",
                          "balance",
                          "frozen_balance",
                          "valid_balance",
                          "logic_type",
                          "total_order_number",
                          "total_new_number",
                          "total_confirm_number",
                          "total_delivery_number",
                          "total_finish_number",
                          "total_cancel_number",
                          "total_order_amount",
                          "total_collect_amount",
                          "action",
                          "data",
                          "expire_time",
                          "platform",
                          "app",
                          "title",
                          "content",
                          "message_id",
                          "create_time",
                          "shop_session",
                          "session_expire_time",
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
                          "order_sn",
                          "balance_id",
                          "balance_type",
                          "balance_type_title",
                          "status",
                          "status_title",
                          "amount",
                          "spend_amount",
                          "is_show",
                          "version_id",
                          "app_type",
                          "app_version",
                          "file",
                          "description",
                          "is_reload"};
    JsonObject o;
    // valueOf is called once per key with that key's own text, so a factory can label values by
    // key (everyKeyAsText) or ignore the key (one fixed structure for all).
    for (const char *k : keys)
        o.insert(QString::fromLatin1(k), valueOf(QString::fromLatin1(k)));
    // Wrapped as a JsonValue because infoFromDict takes a value, not an object.
    return JsonValue(o);
}

// Columns "record" and "value": a row for each record class with each labelled value.
void addRowsPerRecord(const QList<std::pair<const char *, JsonValue>> &values)
{
    // Columns must exist before any row is added, so a data function calls this once and adds no
    // columns of its own.
    QTest::addColumn<QString>("record");
    QTest::addColumn<JsonValue>("value");
    // One row per class and value. For example, four values give 11 × 4 = 44 rows, named like
    // "ShopInfo object".
    for (const QString &record : kinds().keys()) {
        for (const auto &[label, value] : values)
            QTest::addRow("%s %s", qPrintable(record), label) << record << value;
    }
}

// Every member a text naming its key.
JsonValue everyKeyAsText()
{
    // The "v:" prefix marks where a text came from: if field shop_id read member shop_id, it holds
    // "v:shop_id", which is what fieldsAndKeys expects.
    return everyKeyAs([](const QString &key) { return JsonValue(QStringLiteral("v:") + key); });
}

} // namespace

// QTest runs each private slot and feeds it the rows of the *_data slot of the same name.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Each record reads exactly its own fields, from the right keys, in the Part's field names.
    void fieldsAndKeys_data()
    {
        QTest::addColumn<QString>("record");
        // An empty key after '=' means the field exists in the map but stays an invalid QVariant
        // for this input.
        QTest::addColumn<QStringList>("fields"); // field=key, in order
        // A field name may differ from its key, as ID read from id.
        QTest::newRow("BaseInfo") << "BaseInfo" << QStringList{"ID=id", "name=name"};
        // type_title has an empty key: it is present but reads from no member, even though
        // "type_title" is in everyKeyAs.
        QTest::newRow("ShopInfo") << "ShopInfo"
                                  << QStringList{"ID=id",
                                                 "name=name",
                                                 "shop_id=shop_id",
                                                 "shop_name=shop_name",
                                                 "shop_phone=shop_phone",
                                                 "branch_id=branch_id",
                                                 "branch_name=branch_name",
                                                 "is_enabled=is_enabled",
                                                 "type=type",
                                                 "type_title=",
                                                 "shop_operator_name=shop_operator_name",
                                                 "platform_ids=platform_ids",
                                                 "latitude=latitude",
                                                 "longitude=longitude",
                                                 "address=address",
                                                 "balance=balance",
                                                 "frozen_balance=frozen_balance",
                                                 "valid_balance=valid_balance",
                                                 "logic_type=logic_type"};
        // Every StatsInfo field besides ID and name reads the key of the same name.
        QTest::newRow("StatsInfo") << "StatsInfo"
                                   << QStringList{"ID=id",
                                                  "name=name",
                                                  "total_order_number=total_order_number",
                                                  "total_new_number=total_new_number",
                                                  "total_confirm_number=total_confirm_number",
                                                  "total_delivery_number=total_delivery_number",
                                                  "total_finish_number=total_finish_number",
                                                  "total_cancel_number=total_cancel_number",
                                                  "total_order_amount=total_order_amount",
                                                  "total_collect_amount=total_collect_amount"};
        // "data" of a notice keeps only an object, so a text there leaves it empty.
        QTest::newRow("JPushInfo")
            << "JPushInfo"
            << QStringList{"stype=type",        "action=action", "data=",       "expire_time=expire_time",
                           "platform=platform", "app=app",       "title=title", "content=content"};
        // MessageInfo has no ID or name field; its map must hold exactly these four.
        QTest::newRow("MessageInfo") << "MessageInfo"
                                     << QStringList{"message_id=message_id", "title=title", "content=content",
                                                    "create_time=create_time"};
        // UserInfo adds session fields to ID, name and shop_id.
        QTest::newRow("UserInfo") << "UserInfo"
                                  << QStringList{"ID=id", "name=name", "shop_id=shop_id",
                                                 "shop_session=shop_session",
                                                 "session_expire_time=session_expire_time"};
        // CourierInfo has both an ID and a courier_id field, read from separate keys.
        QTest::newRow("CourierInfo") << "CourierInfo"
                                     << QStringList{"ID=id", "name=name", "courier_id=courier_id",
                                                    "courier_name=courier_name"};
        // BalanceInfo has no ID or name; create_time and balance are the same members other
        // classes read.
        QTest::newRow("BalanceInfo") << "BalanceInfo" << QStringList{"balance_id=balance_id",
                                                                     "balance_type=balance_type",
                                                                     "balance_type_title=balance_type_title",
                                                                     "status=status",
                                                                     "status_title=status_title",
                                                                     "amount=amount",
                                                                     "balance=balance",
                                                                     "create_time=create_time",
                                                                     "spend_amount=spend_amount"};
        // is_enabled reads the same member as in ShopInfo.
        QTest::newRow("PlatformInfo") << "PlatformInfo"
                                      << QStringList{"ID=id",
                                                     "name=name",
                                                     "platform_id=platform_id",
                                                     "platform_name=platform_name",
                                                     "is_enabled=is_enabled",
                                                     "is_show=is_show"};
        // Here field names carry prefixes: update_app_type from app_type, update_app_version from
        // app_version, version_description from description.
        QTest::newRow("UpdateInfo") << "UpdateInfo"
                                    << QStringList{
                                           "version_id=version_id",           "update_app_type=app_type",
                                           "update_app_version=app_version",  "file=file",
                                           "version_description=description", "is_reload=is_reload"};
        // OrderList has ID and name, then 34 fields whose names equal their keys, so they are
        // built in a loop rather than listed in pairs.
        QStringList order{"ID=id", "name=name"};
        for (const char *f : {"shop_id",           "shop_name",          "shop_phone",
                              "from_name",         "from_phone",         "from_address",
                              "from_latitude",     "from_longitude",     "order_id",
                              "serial_number",     "platform_id",        "platform_name",
                              "order_status",      "order_status_title", "order_amount",
                              "actual_amount",     "discount_amount",    "is_collect",
                              "reserve_time",      "receive_name",       "receive_phone",
                              "address",           "create_time",        "comfirm_time",
                              "delivery_time",     "arrive_time",        "cancel_time",
                              "cancel_type_title", "confirm_id",         "courier_id",
                              "courier_name",      "courier_phone",      "remark",
                              "order_sn"})
            order << QString::fromLatin1(f) + '=' + QString::fromLatin1(f);
        QTest::newRow("OrderList") << "OrderList" << order;
    }
    // Passes only if every listed field holds its key's text and the map has no other field apart
    // from is_retry.
    void fieldsAndKeys()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, fields);
        // Every member holds "v:" plus its key, so a field's value shows which key it was read
        // from.
        const QVariantMap map = kinds().value(record).fromDict(everyKeyAsText());
        QStringList expectedNames;
        for (const QString &entry : fields) {
            // section('=', 0, 0) is the text before the first '='; section('=', 1) is everything
            // after it, so "type_title=" gives an empty key.
            const QString field = entry.section('=', 0, 0);
            const QString key = entry.section('=', 1);
            expectedNames << field;
            // Checked before the value so that a missing field fails with its own name, rather
            // than as a mismatch against an invalid QVariant.
            QVERIFY2(map.contains(field), qPrintable(field));
            // An empty key expects an invalid QVariant: either the field reads no member
            // (type_title) or it rejected a text (JPushInfo data).
            if (key.isEmpty())
                QVERIFY2(!map.value(field).isValid(), qPrintable(field));
            else
                QCOMPARE(map.value(field).toString(), "v:" + key);
        }
        // Sorting both sides makes the comparison independent of listing order; an extra or
        // missing field then fails here.
        QStringList names = map.keys();
        // is_retry holds an integer, so it can never equal "v:is_retry"; isRetryIntegerReading
        // covers it.
        names.removeAll("is_retry"); // an integer field, tested apart
        expectedNames.sort();
        names.sort();
        QCOMPARE(names, expectedNames);
    }

    // A text field whose member is an object or an array reads as the empty text, so a view never gets
    // a structure where it shows text. The members kept whole (a notice's "data", a shop's
    // "platform_ids") keep it; the integer field reads 0.
    void structureInTextFieldIsEmptyText_data()
    {
        // Nested, mixed and empty structures, for each class: 44 rows.
        addRowsPerRecord({{"object", parse(R"({"a":{"b":1}})")},
                          {"array", parse(R"([1,"x"])")},
                          {"empty object", parse("{}")},
                          {"empty array", parse("[]")}});
    }
    void structureInTextFieldIsEmptyText()
    {
        QFETCH(QString, record);
        QFETCH(JsonValue, value);
        // Every member gets the same structure. The lambda captures value by reference, which is
        // fine because everyKeyAs has returned before value goes out of scope.
        const QVariantMap map = kinds().value(record).fromDict(everyKeyAs([&](const QString &) { return value; }));
        // Loops over the fields the record actually has, so a newly added field must pass the last
        // branch. That branch demands a QString-typed empty value, which rules out an invalid
        // QVariant even though its toString() is also empty. A notice's data keeps only an object,
        // so "{}" passes whole while "[]" gives an invalid QVariant.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QString &field = it.key();
            // A structure is not an integer, so is_retry reads 0.
            if (field == "is_retry")
                QCOMPARE(it.value(), QVariant(qint64(0)));
            else if (field == "type_title") // read from no member
                QVERIFY(!it.value().isValid());
            else if (record == "JPushInfo" && field == "data")
                QCOMPARE(it.value(), value.isObject() ? value.toVariant() : QVariant());
            else if (record == "ShopInfo" && field == "platform_ids")
                QCOMPARE(it.value(), value.toVariant());
            else
                QVERIFY2(it.value().metaType() == QMetaType::fromType<QString>() && it.value().toString().isEmpty(),
                         qPrintable(field + ": " + it.value().metaType().name()));
        }
    }

    // Values stay as the JSON gave them: numbers exact, booleans booleans, null and absent empty.
    void valuesKeptAsGiven()
    {
        // Reads the fixture and checks each field against how its member was written there.
        const OrderList order = OrderList::infoFromDict(fixture("rec_order.json"));
        QVERIFY(order.order_amount.isNumber());
        // A number's text() gives its decimal text while isNumber() still holds.
        QCOMPARE(order.order_amount.text(), "12.5");
        QVERIFY(order.actual_amount.isString());
        QCOMPARE(order.actual_amount.text(), "12.50"); // a text is never reformatted
        // All twenty digits must come back; a double could not hold them, since they exceed 2^53.
        QCOMPARE(order.order_id.text(), "12345678901234567890");
        QCOMPARE(order.from_latitude.text(), "31.230416");
        QCOMPARE(order.ID.text(), "9001");
        QCOMPARE(order.discount_amount.text(), "0");
        QCOMPARE(order.comfirm_time.text(), "2023-12-31 12:00:00");
        QCOMPARE(order.receive_name.text(), "张三");
        // Null and absent both read as undefined, while an empty text stays a string (see
        // cancel_type_title).
        QVERIFY(order.name.isUndefined());         // null
        QVERIFY(order.reserve_time.isUndefined()); // null
        QVERIFY(order.arrive_time.isUndefined());  // absent
        QVERIFY(order.cancel_type_title.isString() && order.cancel_type_title.text().isEmpty());
        // is_retry is a plain integer, not a JsonValue.
        QCOMPARE(order.is_retry, 1);

        const ShopInfo shop = ShopInfo::infoFromDict(fixture("rec_shop.json"));
        // A JSON boolean stays a boolean and is not turned into text.
        QVERIFY(shop.is_enabled.isBool() && shop.is_enabled.toBool());
        QVERIFY(shop.branch_name.isUndefined());
        // type_title reads no member, so it is undefined whatever the fixture holds.
        QVERIFY(shop.type_title.isUndefined());
        QCOMPARE(shop.balance.text(), "100");
        QVERIFY(shop.platform_ids.isArray());
        // platform_ids keeps the whole array, not a text.
        QCOMPARE(shop.platform_ids.toArray().size(), 3); // a record keeps a member whole

        // toVariantMap gives a number as its text ("12.5"), is_retry as qint64, undefined as an
        // invalid QVariant, and a boolean as bool.
        const QVariantMap map = order.toVariantMap();
        QCOMPARE(map.value("order_amount"), QVariant("12.5"));
        QCOMPARE(map.value("is_retry"), QVariant(qint64(1)));
        QVERIFY(!map.value("reserve_time").isValid());
        QCOMPARE(shop.toVariantMap().value("is_enabled"), QVariant(true));
    }

    // A value that is not an object gives a record with every field empty.
    void nonObjectGivesEmptyRecord_data()
    {
        // An array holding an object must not be read as that object.
        addRowsPerRecord({{"array", parse(R"([{"id":1}])")},
                          {"text", JsonValue("x")},
                          {"number", JsonValue(5)},
                          {"null", JsonValue(nullptr)},
                          {"absent", JsonValue()},
                          {"true", JsonValue(true)}});
    }
    void nonObjectGivesEmptyRecord()
    {
        QFETCH(QString, record);
        QFETCH(JsonValue, value);
        const QVariantMap map = kinds().value(record).fromDict(value);
        // The map must still list every field, so a record's field set does not depend on its
        // input; an empty map would pass the loop without checking anything.
        QVERIFY(!map.isEmpty());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.key() == "is_retry")
                QCOMPARE(it.value(), QVariant(qint64(0)));
            else
                QVERIFY2(!it.value().isValid(), qPrintable(it.key()));
        }
    }

    // Nothing for a non-array, an empty array or no value; non-object elements become empty records.
    void arrayFromArray_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<JsonValue>("value");
        // A count of -1 stands for nullopt from arrayCount.
        QTest::addColumn<int>("count"); // -1: nothing
        for (const QString &record : kinds().keys()) {
            // An empty array gives nothing rather than an empty list.
            QTest::addRow("%s []", qPrintable(record)) << record << parse("[]") << -1;
            // arrayFromArray does not unwrap an object's list; arrayFromDict, below, reads "data".
            QTest::addRow("%s object", qPrintable(record)) << record << parse(R"({"list":[{"id":1}]})") << -1;
            // A text that looks like an array is not parsed.
            QTest::addRow("%s text", qPrintable(record)) << record << JsonValue("[1]") << -1;
            QTest::addRow("%s absent", qPrintable(record)) << record << JsonValue() << -1;
            // Three of the five elements are not objects, yet each still counts as an (empty)
            // record, giving 5.
            QTest::addRow("%s mixed", qPrintable(record))
                << record << parse(R"([{"id":1}, 7, null, "x", {"id":2}])") << 5;
        }
    }
    void arrayFromArray()
    {
        QFETCH(QString, record);
        QFETCH(JsonValue, value);
        QFETCH(int, count);
        const std::optional<qsizetype> got = kinds().value(record).arrayCount(value);
        if (count < 0)
            QVERIFY(!got);
        else
            QCOMPARE(got, std::optional<qsizetype>(count));
    }

    // arrayFromDict takes its list from the "data" member: the three couriers come back in order,
    // though "list" is empty.
    void arrayKeepsOrderAndEmptyElements()
    {
        const JsonValue answer =
            parse(R"({"data":[{"id":"b","courier_name":"李四"}, 3, {"id":"a"}], "list":[]})");
        const std::optional<QList<CourierInfo>> couriers = CourierInfo::arrayFromDict(answer);
        QVERIFY(couriers);
        QCOMPARE(couriers->size(), 3);
        QCOMPARE(couriers->at(0).ID.text(), "b");
        QCOMPARE(couriers->at(0).courier_name.text(), "李四");
        // The number 3 becomes a record with undefined fields and keeps its place, so indices
        // match the answer.
        QVERIFY(couriers->at(1).ID.isUndefined() && couriers->at(1).courier_name.isUndefined());
        QCOMPARE(couriers->at(2).ID.text(), "a");
        // An empty or null "data" gives nothing, as an empty array does for arrayFromArray.
        QVERIFY(!PlatformInfo::arrayFromDict(parse(R"({"data":[]})")));
        QVERIFY(!PlatformInfo::arrayFromDict(parse(R"({"data":null})")));
    }

    // compare ignores case; isEqual wants equal texts; a number is compared by its decimal text.
    void compareAndIsEqual_data()
    {
        QTest::addColumn<JsonValue>("a");
        QTest::addColumn<JsonValue>("b");
        // Only the sign is given: -1, 0 or 1.
        QTest::addColumn<int>("order"); // sign of compare
        QTest::addColumn<bool>("equal");
        QTest::newRow("number and its text") << JsonValue(12) << JsonValue("12") << 0 << true;
        QTest::newRow("exact big number")
            << parse("[12345678901234567890]").at(0) << JsonValue("12345678901234567890") << 0 << true;
        // The number 12.50 has the text "12.5", so it equals that text.
        QTest::newRow("12.50 is 12.5") << parse("[12.50]").at(0) << JsonValue("12.5") << 0 << true;
        // compare ignores case and gives 0, but isEqual needs equal texts.
        QTest::newRow("case differs") << JsonValue("abc") << JsonValue("ABC") << 0 << false;
        // Ignoring case, "a" comes before "b", giving -1; a case-sensitive order would put "B"
        // first.
        QTest::newRow("a before B") << JsonValue("a") << JsonValue("B") << -1 << false;
        // "9" comes after "10" because '9' > '1', giving +1, unlike numeric order.
        QTest::newRow("text order of numbers") << JsonValue(9) << JsonValue(10) << 1 << false;
        // Absent and null both read as undefined, so they are equal.
        QTest::newRow("both absent") << JsonValue() << JsonValue(nullptr) << 0 << true;
    }
    void compareAndIsEqual()
    {
        QFETCH(JsonValue, a);
        QFETCH(JsonValue, b);
        QFETCH(int, order);
        QFETCH(bool, equal);
        JsonObject da, db;
        da.insert("id", a);
        db.insert("id", b);
        // The two records differ only in id, so the results show how that field is compared.
        const OrderList x = OrderList::infoFromDict(JsonValue(da));
        const OrderList y = OrderList::infoFromDict(JsonValue(db));
        const int got = x.compare(y);
        // compare may return any magnitude, so it is reduced to its sign before comparing.
        QCOMPARE((got > 0) - (got < 0), order);
        QCOMPARE(x.isEqual(y), equal);
        // Checked both ways, so isEqual must be symmetric.
        QCOMPARE(y.isEqual(x), equal);
    }

    void isRetryIntegerReading_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("text 1") << R"({"is_retry":"1"})" << qint64(1);
        QTest::newRow("number 1") << R"({"is_retry":1})" << qint64(1);
        QTest::newRow("absent") << R"({})" << qint64(0);
        QTest::newRow("null") << R"({"is_retry":null})" << qint64(0);
        QTest::newRow("text 0") << R"({"is_retry":"0"})" << qint64(0);
        // A fraction is cut to its integer part: 1.9 gives 1.
        QTest::newRow("fraction") << R"({"is_retry":1.9})" << qint64(1);
        // A leading space is skipped, and reading stops at the first non-digit: " 2x" gives 2.
        QTest::newRow("leading digits") << R"({"is_retry":" 2x"})" << qint64(2);
        // A boolean is not read as 1; true gives 0.
        QTest::newRow("true") << R"({"is_retry":true})" << qint64(0);
        // Twenty nines exceed qint64's maximum, so the value clamps to that maximum rather than
        // wrapping.
        QTest::newRow("saturates") << R"({"is_retry":"99999999999999999999"})"
                                   << std::numeric_limits<qint64>::max();
    }
    void isRetryIntegerReading()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(OrderList::infoFromDict(parse(json)).is_retry, expected);
    }

    void pushDataIsObjectOnly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("kept");
        // Only an object in "data" is kept, whether or not it is empty.
        QTest::newRow("object") << R"({"type":"order","data":{"order_id":5}})" << true;
        QTest::newRow("empty object") << R"({"data":{}})" << true;
        // Here "data" is a text whose content is object-shaped; it is not parsed, so nothing is
        // kept.
        QTest::newRow("text") << "{\"data\":\"{\\\"order_id\\\":5}\"}" << false;
        QTest::newRow("array") << R"({"data":[{"order_id":5}]})" << false;
        QTest::newRow("number") << R"({"data":5})" << false;
        QTest::newRow("null") << R"({"data":null})" << false;
    }
    void pushDataIsObjectOnly()
    {
        QFETCH(QString, json);
        QFETCH(bool, kept);
        const JPushInfo notice = JPushInfo::infoFromDict(parse(json));
        QCOMPARE(notice.data.isObject(), kept);
        if (kept)
            QCOMPARE(notice.data, parse(json)["data"]);
    }

    // Records travel to screens in a QVariant and come out whole; a platform can be rewritten.
    void recordsTravelInVariants()
    {
        // platform_id is a number in the first element and a text in the second; is_enabled is a
        // text in both.
        const JsonValue answer = parse(R"([{"id":1,"platform_id":3,"platform_name":"外卖","is_enabled":"0"},)"
                                       R"({"id":2,"platform_id":"4","is_enabled":"1"}])");
        const std::optional<QList<PlatformInfo>> platforms = PlatformInfo::arrayFromArray(answer);
        QVERIFY(platforms);
        // The list travels as one QVariant, as it would to a screen.
        const QVariant carried = QVariant::fromValue(*platforms);
        QVERIFY(carried.canConvert<QList<PlatformInfo>>());
        QList<PlatformInfo> back = carried.value<QList<PlatformInfo>>();
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].platform_name.text(), "外卖");
        // The member keeps its JSON type through the round trip, not just its text.
        QVERIFY(back[0].platform_id.isNumber());
        // Fields are public JsonValues, and toVariantMap reflects a value assigned after reading.
        back[0].is_enabled = JsonValue("1");
        QCOMPARE(back[0].toVariantMap().value("is_enabled"), QVariant("1"));

        const OrderList order = OrderList::infoFromDict(fixture("rec_order.json"));
        const OrderList copy = QVariant::fromValue(order).value<OrderList>();
        // A copy through a QVariant keeps every field's value.
        QCOMPARE(copy.toVariantMap(), order.toVariantMap());
        // The QVariant carries OrderList's own metatype, not a generic map.
        QCOMPARE(QVariant::fromValue(order).metaType(), QMetaType::fromType<OrderList>());
        // OrderList's metatype is tied to its static meta-object, so its properties can be reached
        // through Qt's meta-object system.
        QCOMPARE(QMetaType::fromType<OrderList>().metaObject(), &OrderList::staticMetaObject);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include is required
// because TestRecords, a Q_OBJECT class, is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
