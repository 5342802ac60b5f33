// Orders, couriers, statistics and platforms.

#include "sandboxservice.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <sodium.h>

namespace {

// List lengths a request may bring.
constexpr qsizetype MaxBatchOrders = 50;
// Limits the platform_ids array in platformBind; longer arrays are refused before any id is
// checked.
constexpr qsizetype MaxBoundPlatforms = 50;
// Measured with Methods::textLength on the add_type text.
constexpr qsizetype MaxAddTypeLength = 10;

// The order of this list matters. advance steps by index (10→20→30→40), and getList uses each
// index as a fixed placeholder slot. 98 and 99 are cancelled states that advance never reaches by
// stepping.
const QStringList OrderStates = {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                 QStringLiteral("40"), QStringLiteral("98"), QStringLiteral("99")};

// orderRecord reads these columns by position, so the two must change together. The courier join
// is LEFT, so an order whose courier_id matches no courier row still appears, with a null courier
// name.
const QString OrderSelect = QStringLiteral(
    "SELECT o.id, o.shop_id, s.shop_name, s.phone, s.contact_phone, s.address, s.latitude, s.longitude,"
    " o.serial_number, o.platform_id, o.platform_name, o.order_status, o.order_amount, o.actual_amount,"
    " o.discount_amount, o.is_collect, o.reserve_time, o.receive_name, o.receive_phone, o.address,"
    " o.create_time, o.comfirm_time, o.delivery_time, o.arrive_time, o.cancel_time, o.cancel_type,"
    " o.confirm_id, o.courier_id, c.name, c.phone, o.remark, o.is_retry, o.order_sn"
    " FROM orders o JOIN shops s ON s.id = o.shop_id LEFT JOIN couriers c ON c.id = o.courier_id");

// Null and empty values both become "无". A value such as 0 still shows as "0".
QString orNone(const QVariant &value)
{
    const QString text = value.toString();
    return value.isNull() || text.isEmpty() ? QStringLiteral("无") : text;
}

// One order as the service shows it: the 35 fields of an order, with "id" and "name" first.
JsonObject orderRecord(const QSqlQuery &q)
{
    const QString orderId = q.value(0).toString();
    const QString status = q.value(11).toString();
    const QString contact = q.value(4).toString();
    // The shop's contact phone is preferred when set; the same number fills both shop_phone and
    // from_phone.
    const QString shopPhone = contact.isEmpty() ? q.value(3).toString() : contact;
    // The presence of a courier is judged from the joined courier name, not from courier_id. An
    // order with courier_id "0", or one pointing at no courier row, therefore shows "0" and "无".
    const bool hasCourier = !q.value(28).isNull();
    JsonObject o;
    o.insert(QStringLiteral("id"), JsonValue(orderId));
    // name and serial_number both carry the serial column, just as id and order_id both carry the
    // row id.
    o.insert(QStringLiteral("name"), JsonValue(q.value(8).toString()));
    o.insert(QStringLiteral("shop_id"), JsonValue(q.value(1).toString()));
    o.insert(QStringLiteral("shop_name"), JsonValue(q.value(2).toString()));
    o.insert(QStringLiteral("shop_phone"), JsonValue(shopPhone));
    o.insert(QStringLiteral("from_name"), JsonValue(q.value(2).toString()));
    o.insert(QStringLiteral("from_phone"), JsonValue(shopPhone));
    o.insert(QStringLiteral("from_address"), JsonValue(orNone(q.value(5))));
    o.insert(QStringLiteral("from_latitude"), JsonValue(orNone(q.value(6))));
    o.insert(QStringLiteral("from_longitude"), JsonValue(orNone(q.value(7))));
    o.insert(QStringLiteral("order_id"), JsonValue(orderId));
    o.insert(QStringLiteral("serial_number"), JsonValue(q.value(8).toString()));
    o.insert(QStringLiteral("platform_id"), JsonValue(q.value(9).toString()));
    o.insert(QStringLiteral("platform_name"), JsonValue(q.value(10).toString()));
    o.insert(QStringLiteral("order_status"), JsonValue(status));
    o.insert(QStringLiteral("order_status_title"), JsonValue(OrderMethods::statusTitle(status)));
    // Amounts are stored as integers and turned into text by Money::format.
    o.insert(QStringLiteral("order_amount"), JsonValue(Money::format(q.value(12).toLongLong())));
    o.insert(QStringLiteral("actual_amount"), JsonValue(Money::format(q.value(13).toLongLong())));
    o.insert(QStringLiteral("discount_amount"), JsonValue(Money::format(q.value(14).toLongLong())));
    o.insert(QStringLiteral("is_collect"), JsonValue(q.value(15).toString()));
    o.insert(QStringLiteral("reserve_time"), Methods::timeText(q.value(16)));
    o.insert(QStringLiteral("receive_name"), JsonValue(orNone(q.value(17))));
    o.insert(QStringLiteral("receive_phone"), JsonValue(orNone(q.value(18))));
    o.insert(QStringLiteral("address"), JsonValue(orNone(q.value(19))));
    o.insert(QStringLiteral("create_time"), Methods::timeText(q.value(20)));
    o.insert(QStringLiteral("comfirm_time"), Methods::timeText(q.value(21)));
    o.insert(QStringLiteral("delivery_time"), Methods::timeText(q.value(22)));
    o.insert(QStringLiteral("arrive_time"), Methods::timeText(q.value(23)));
    o.insert(QStringLiteral("cancel_time"), Methods::timeText(q.value(24)));
    o.insert(QStringLiteral("cancel_type_title"),
             JsonValue(OrderMethods::cancelTitle(q.value(25).toString())));
    // A null confirm_id is shown as "0" rather than as an empty value.
    o.insert(QStringLiteral("confirm_id"),
             JsonValue(q.value(26).isNull() ? QStringLiteral("0") : q.value(26).toString()));
    o.insert(QStringLiteral("courier_id"),
             JsonValue(hasCourier ? q.value(27).toString() : QStringLiteral("0")));
    o.insert(QStringLiteral("courier_name"),
             JsonValue(hasCourier ? q.value(28).toString() : QStringLiteral("无")));
    o.insert(QStringLiteral("courier_phone"),
             JsonValue(hasCourier ? q.value(29).toString() : QStringLiteral("无")));
    o.insert(QStringLiteral("remark"), JsonValue(q.value(30).toString()));
    // is_retry is emitted as a number, unlike the other fields, which are text.
    o.insert(QStringLiteral("is_retry"), JsonValue(q.value(31).toLongLong()));
    o.insert(QStringLiteral("order_sn"), JsonValue(q.value(32).toString()));
    return o;
}

// The shop's own order, or nothing (also for another shop's order).
std::optional<JsonObject> findOrder(const MethodCall &call, qint64 orderId)
{
    // Filtering on the caller's shop makes another shop's order indistinguishable from a missing
    // one.
    QSqlQuery q = call.db.query(OrderSelect + QStringLiteral(" WHERE o.id = ? AND o.shop_id = ?"),
                                {orderId, call.shopId});
    if (!q.next())
        return std::nullopt;
    return orderRecord(q);
}

MethodResult orderNotFound()
{
    return MethodResult::fail(ErrorCode::NotFound, QStringLiteral("订单不存在或不属于本店"));
}

// Backslashes are doubled first, so the escapes then added for % and _ are not doubled again. For
// example, "a_1%" becomes "a\_1\%". This matches the ESCAPE '\\' clause used in getList.
QString likeEscaped(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return text;
}

// A new order number: the Shanghai day and eight random digits (16 digits), not yet in use.
QString newOrderSn(const MethodCall &call)
{
    // Retries until the random number is unused. randombytes_uniform(10) gives each digit an equal
    // chance.
    for (;;) {
        QString sn = ShanghaiTime::date(call.now).toString(QStringLiteral("yyyyMMdd"));
        for (int i = 0; i < 8; ++i)
            sn += QChar(u'0' + int(randombytes_uniform(10)));
        if (!call.db.scalar(QStringLiteral("SELECT 1 FROM orders WHERE order_sn = ?"), {sn}).isValid())
            return sn;
    }
}

// The id text goes through toLongLong, so callers check it with Methods::idOf first.
std::optional<QString> platformName(const SandboxDb &db, const QString &platformId)
{
    const QVariant name =
        db.scalar(QStringLiteral("SELECT name FROM platforms WHERE id = ?"), {platformId.toLongLong()});
    if (!name.isValid())
        return std::nullopt;
    return name.toString();
}

// Reads an optional pair of days; both or neither. Gives the epoch range [from, to).
struct DayRange
{
    // A range with to == 0 means no days were given; callers test to for that case.
    qint64 from = 0;
    qint64 to = 0;
};
std::optional<DayRange> readDays(const MethodCall &call, const char *startKey, const char *endKey,
                                 bool required, MethodResult *error)
{
    const QString startText = call.text(startKey);
    const QString endText = call.text(endKey);
    // An empty pair is accepted only when the range is optional. If just one of the two is given,
    // it goes on to parsing like any other pair.
    if (startText.isEmpty() && endText.isEmpty() && !required)
        return DayRange{};
    const std::optional<QDate> start = ShanghaiTime::parseDay(startText);
    const std::optional<QDate> end = ShanghaiTime::parseDay(endText);
    if (!start || !end) {
        *error = Methods::badParameter(QStringLiteral("请选择日期（格式为yyyy-MM-dd）"));
        return std::nullopt;
    }
    if (*start > *end) {
        *error = Methods::badParameter(QStringLiteral("开始日期不能晚于结束日期"));
        return std::nullopt;
    }
    // The end is exclusive, at the start of the following day. When start equals end, the range
    // covers that whole Shanghai day.
    return DayRange{ShanghaiTime::startOfDay(*start), ShanghaiTime::startOfDay(end->addDays(1))};
}

// Accepts "1" or "2" either as a string or as a JSON number; anything else, including a missing
// value, gives nothing.
std::optional<QString> collectFlag(const JsonValue &value)
{
    const QString text = value.isString()   ? value.toString()
                         : value.isNumber() ? value.numberText()
                                            : QString();
    if (text == QLatin1String("1") || text == QLatin1String("2"))
        return text;
    return std::nullopt;
}

} // namespace

namespace OrderMethods {

// "98" and any unknown state get an empty title.
QString statusTitle(const QString &status)
{
    if (status == QLatin1String("10"))
        return QStringLiteral("待取单");
    if (status == QLatin1String("20"))
        return QStringLiteral("待配送");
    if (status == QLatin1String("30"))
        return QStringLiteral("配送中");
    if (status == QLatin1String("40"))
        return QStringLiteral("已完成");
    if (status == QLatin1String("99"))
        return QStringLiteral("已取消");
    return QString();
}

// Maps 1 to 4 onto the four reasons. Text that toInt cannot read gives 0 and an empty title.
QString cancelTitle(const QString &cancelType)
{
    static const QStringList reasons = {QStringLiteral("顾客取消"), QStringLiteral("发错货"),
                                        QStringLiteral("送货延迟"), QStringLiteral("商品破损")};
    const int n = cancelType.toInt();
    return n >= 1 && n <= 4 ? reasons.at(n - 1) : QString();
}

MethodResult get(MethodCall &call)
{
    // The order is looked up only within the caller's shop, through findOrder.
    const std::optional<qint64> id = Methods::idOf(call.param("order_id"));
    if (!id)
        return Methods::badParameter(QStringLiteral("缺少订单号"));
    const std::optional<JsonObject> order = findOrder(call, *id);
    if (!order)
        return orderNotFound();
    return MethodResult::ok(JsonValue(*order));
}

// Builds one WHERE clause and value list, uses it first to count all matches and then to fetch one
// page, so total and list always agree on the filter.
MethodResult getList(MethodCall &call)
{
    MethodResult error;
    // The default page size is 10.
    const std::optional<Methods::Page> page = Methods::readPage(call, 10, &error);
    if (!page)
        return error;

    QString where = QStringLiteral(" WHERE o.shop_id = ?");
    QVariantList values = {call.shopId};

    // States: the list's groups ("10,20,30", "40", "98,99"); the search sends none.
    if (call.params.contains(QStringLiteral("order_status"))) {
        const QStringList states = call.text("order_status").split(u',');
        // More than six states are refused before any matching is done.
        if (states.size() > OrderStates.size())
            return Methods::badParameter(QStringLiteral("订单状态无效"));
        // Six null slots: each requested state goes into the slot of its OrderStates index, so the
        // SQL always has six placeholders. Empty slots stay null and match nothing in IN. For
        // example, "40" gives [null, null, null, "40", null, null]. A repeated state lands in the
        // same slot.
        QVariantList wanted(OrderStates.size());
        for (const QString &state : states) {
            const qsizetype index = OrderStates.indexOf(state.trimmed());
            if (index < 0)
                return Methods::badParameter(QStringLiteral("订单状态无效"));
            wanted[index] = state.trimmed();
        }
        where += QStringLiteral(" AND o.order_status IN (?, ?, ?, ?, ?, ?)");
        values += wanted;
    }

    const std::optional<DayRange> days = readDays(call, "start_date", "end_date", false, &error);
    if (!days)
        return error;
    // to == 0 means the caller gave no dates.
    if (days->to != 0) {
        where += QStringLiteral(" AND o.create_time >= ? AND o.create_time < ?");
        values << days->from << days->to;
    }
    if (const QString platform = call.text("platform_id"); !platform.isEmpty()) {
        where += QStringLiteral(" AND o.platform_id = ?");
        values << platform;
    }
    if (call.params.contains(QStringLiteral("is_collect"))) {
        const std::optional<QString> collect = collectFlag(call.param("is_collect"));
        if (!collect)
            return Methods::badParameter(QStringLiteral("代收选项无效"));
        where += QStringLiteral(" AND o.is_collect = ?");
        values << *collect;
    }
    if (const QString serial = call.text("serial_number"); !serial.isEmpty()) {
        if (Methods::textLength(serial) > 64)
            return Methods::badParameter(QStringLiteral("订单号过长"));
        where += QStringLiteral(" AND o.serial_number LIKE ? ESCAPE '\\'");
        // The serial number matches anywhere inside the stored serial.
        values << QStringLiteral("%") + likeEscaped(serial) + QStringLiteral("%");
    }
    if (const QString tail = call.text("tail_number"); !tail.isEmpty()) {
        if (Methods::textLength(tail) > 20)
            return Methods::badParameter(QStringLiteral("手机尾号过长"));
        where += QStringLiteral(" AND o.receive_phone LIKE ? ESCAPE '\\'");
        // Only a leading wildcard is used, so the phone must end with the given digits: "5678"
        // matches "13800005678".
        values << QStringLiteral("%") + likeEscaped(tail);
    }

    // The count query joins no tables; the WHERE clause names only o columns.
    QSqlQuery counted = call.db.query(QStringLiteral("SELECT COUNT(*) FROM orders o") + where, values);
    const qint64 total = counted.next() ? counted.value(0).toLongLong() : 0;
    QVariantList pageValues = values;
    // Size and offset are appended after the filter values, matching the order of the LIMIT and
    // OFFSET placeholders.
    pageValues << page->size << page->offset();
    QSqlQuery q = call.db.query(
        OrderSelect + where + QStringLiteral(" ORDER BY o.create_time DESC, o.id DESC LIMIT ? OFFSET ?"),
        pageValues);
    JsonValue::Array list;
    while (q.next())
        list.append(JsonValue(orderRecord(q)));
    return MethodResult::ok(JsonValue(Methods::pageData(list, total, page->size)));
}

MethodResult getAddress(MethodCall &call)
{
    const QString phone = call.text("receive_phone");
    if (phone.isEmpty())
        return Methods::badParameter(QStringLiteral("请输入收货电话"));
    // Returns up to ten distinct addresses, newest use first, and skips empty and "无" addresses.
    QSqlQuery q = call.db.query(
        QStringLiteral("SELECT address, MAX(create_time) AS latest FROM orders"
                       " WHERE shop_id = ? AND receive_phone = ? AND address IS NOT NULL AND address <> ''"
                       " AND address <> '无' GROUP BY address ORDER BY latest DESC LIMIT 10"),
        {call.shopId, phone});
    JsonValue::Array list;
    while (q.next())
        list.append(JsonValue(JsonObject{{QStringLiteral("address"), JsonValue(q.value(0).toString())}}));
    return MethodResult::ok(JsonValue(JsonObject{{QStringLiteral("list"), JsonValue(list)}}));
}

MethodResult add(MethodCall &call)
{
    // A digit first, then 6 to 19 digits or dashes, for 7 to 20 characters in all.
    static const QRegularExpression phonePattern(QStringLiteral("^[0-9][0-9-]{6,19}$"));
    const QString phone = call.text("receive_phone");
    if (!phonePattern.match(phone).hasMatch())
        return Methods::badParameter(QStringLiteral("请输入正确的收货电话"));
    const QString address = call.text("address");
    if (address.trimmed().isEmpty() || Methods::textLength(address) > 200)
        return Methods::badParameter(QStringLiteral("请输入送货地址（200字以内）"));
    // order_amount is stored as actual plus discount. For example, actual 20.00 with discount 5.00
    // stores an order amount of 25.00.
    const std::optional<qint64> amount = Money::parse(call.param("actual_amount"));
    if (!amount || *amount <= 0)
        return Methods::badParameter(QStringLiteral("订单金额应大于0，最多两位小数"));
    qint64 discount = 0;
    if (call.params.contains(QStringLiteral("discount_amount"))) {
        const std::optional<qint64> d = Money::parse(call.param("discount_amount"));
        if (!d)
            return Methods::badParameter(QStringLiteral("优惠金额无效"));
        discount = *d;
    }
    const std::optional<QString> collect = collectFlag(call.param("is_collect"));
    if (!collect)
        return Methods::badParameter(QStringLiteral("代收选项无效"));
    const QString remark = call.text("remark");
    if (Methods::textLength(remark) > 200)
        return Methods::badParameter(QStringLiteral("备注不能超过200字"));
    QString platformId = call.text("platform_id");
    // Without a platform the order goes to platform 5, which must still exist in platforms.
    if (platformId.isEmpty())
        platformId = QStringLiteral("5");
    const std::optional<qint64> platformNumber = Methods::idOf(JsonValue(platformId));
    const std::optional<QString> platform = platformNumber ? platformName(call.db, platformId) : std::nullopt;
    if (!platform)
        return Methods::badParameter(QStringLiteral("平台不存在"));
    // An empty coordinate is allowed and is stored as "0".
    const std::optional<QString> latitude = Methods::coordinate(call, "latitude", 90);
    const std::optional<QString> longitude = Methods::coordinate(call, "longitude", 180);
    if (!latitude || !longitude)
        return Methods::badParameter(QStringLiteral("坐标无效"));
    const QString addType = call.text("add_type");
    if (Methods::textLength(addType) > MaxAddTypeLength)
        return Methods::badParameter(QStringLiteral("下单方式无效"));

    // With a courier the order is accepted at once.
    QString courierId = call.text("courier_id");
    // A courier id of "0" is treated the same as no courier.
    if (courierId == QLatin1String("0"))
        courierId.clear();
    if (!courierId.isEmpty() &&
        !call.db.scalar(QStringLiteral("SELECT 1 FROM couriers WHERE id = ?"), {courierId}).isValid())
        return Methods::badParameter(QStringLiteral("配送员不存在，请重新选择"));

    const qint64 now = call.nowSecs();
    // The transaction covers both the insert and the serial update, so last_insert_rowid refers to
    // this insert.
    SandboxTransaction t(call.db);
    // With a courier, the order starts in state 20 with comfirm_time set to now and confirm_id set
    // to the courier. Without one, it starts in state 10 with nulls and courier_id "0". is_retry
    // is 2 here, so reassign never re-sends these orders.
    call.db.query(
        QStringLiteral(
            "INSERT INTO orders (shop_id, serial_number, platform_id, platform_name, order_status,"
            " order_amount, actual_amount, discount_amount, is_collect, receive_phone, address, latitude,"
            " longitude, create_time, comfirm_time, confirm_id, courier_id, remark, is_retry, order_sn,"
            " add_type) VALUES (?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?)"),
        {call.shopId, platformId, *platform,
         courierId.isEmpty() ? QStringLiteral("10") : QStringLiteral("20"), *amount + discount, *amount,
         discount, *collect, phone, address, latitude->isEmpty() ? QStringLiteral("0") : *latitude,
         longitude->isEmpty() ? QStringLiteral("0") : *longitude, now,
         courierId.isEmpty() ? QVariant(QMetaType::fromType<qint64>()) : QVariant(now),
         courierId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(courierId),
         courierId.isEmpty() ? QStringLiteral("0") : courierId, remark, newOrderSn(call), addType});
    // An off-line order has no platform number: it shows its own order number instead.
    call.db.query(
        QStringLiteral("UPDATE orders SET serial_number = order_sn WHERE id = last_insert_rowid()"));
    t.commit();
    return MethodResult::ok(JsonValue(true));
}

MethodResult addList(MethodCall &call)
{
    QString platformId = call.text("platform_id");
    const std::optional<QString> platform =
        Methods::idOf(JsonValue(platformId)) ? platformName(call.db, platformId) : std::nullopt;
    if (!platform)
        return Methods::badParameter(QStringLiteral("平台不存在，请重新选择平台"));
    const JsonValue list = call.param("list");
    if (!list.isArray())
        return Methods::badParameter(QStringLiteral("订单列表无效"));
    // More than 50 rows refuse the whole batch.
    if (list.toArray().size() > MaxBatchOrders)
        return Methods::badParameter(QStringLiteral("一次最多发送%1单").arg(MaxBatchOrders));

    // The batch is stored whole or not at all: a row that cannot be an order refuses the batch,
    // so that the shop keeps its rows and sends them again once mended.
    struct Row
    {
        QString serial;
        qint64 amount = 0;
        QString collect;
    };
    QList<Row> rows;
    // Every row is checked before any insert, so a bad row leaves the database untouched.
    for (const JsonValue &item : list.toArray()) {
        const JsonValue serialValue = item["serial_number"];
        // A string serial is trimmed; a numeric serial is taken as its number text.
        const QString serial = serialValue.isString()   ? serialValue.toString().trimmed()
                               : serialValue.isNumber() ? serialValue.numberText()
                                                        : QString();
        const std::optional<qint64> amount = Money::parse(item["actual_amount"]);
        const std::optional<QString> collect = collectFlag(item["is_collect"]);
        // rows.size() + 1 is the 1-based position of the failing row, because earlier rows were
        // already appended; a bad third row reports 3.
        if (serial.isEmpty() || Methods::textLength(serial) > 64 || !amount || *amount <= 0 || !collect)
            return Methods::badParameter(
                QStringLiteral("第%1单的订单号或金额有误，本批订单均未发送").arg(rows.size() + 1));
        rows.append({serial, *amount, *collect});
    }

    const qint64 now = call.nowSecs();
    SandboxTransaction t(call.db);
    for (const Row &row : std::as_const(rows)) {
        // Each row starts in state 10 with no discount, with order_amount equal to the actual
        // amount, courier "0" and is_retry 1, so reassign can send it once.
        call.db.query(
            QStringLiteral(
                "INSERT INTO orders (shop_id, serial_number, platform_id, platform_name, order_status,"
                " order_amount, actual_amount, discount_amount, is_collect, create_time, courier_id,"
                " is_retry, order_sn) VALUES (?, ?, ?, ?, '10', ?, ?, 0, ?, ?, '0', 1, ?)"),
            {call.shopId, row.serial, platformId, *platform, row.amount, row.amount, row.collect, now,
             newOrderSn(call)});
    }
    t.commit();
    // An empty batch makes no order.
    return MethodResult::ok(JsonValue(!rows.isEmpty()));
}

MethodResult cancel(MethodCall &call)
{
    const std::optional<qint64> id = Methods::idOf(call.param("order_id"));
    if (!id)
        return Methods::badParameter(QStringLiteral("缺少订单号"));
    const QString cancelType = call.text("cancel_type");
    // The length check rejects forms such as "01", which toInt reads as 1. Only "1" to "4" are
    // stored.
    if (cancelTitle(cancelType).isEmpty() || cancelType.size() != 1)
        return Methods::badParameter(QStringLiteral("请选择取消原因"));
    const QVariant status = call.db.scalar(
        QStringLiteral("SELECT order_status FROM orders WHERE id = ? AND shop_id = ?"), {*id, call.shopId});
    if (!status.isValid())
        return orderNotFound();
    // Only states 10, 20 and 30 can be cancelled; 40, 98 and 99 give WrongState.
    if (!QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}.contains(
            status.toString()))
        return MethodResult::fail(ErrorCode::WrongState, QStringLiteral("该订单已完成或已取消，不能再取消"));
    call.db.query(QStringLiteral("UPDATE orders SET order_status = '99', cancel_time = ?, cancel_type = ?"
                                 " WHERE id = ? AND shop_id = ?"),
                  {call.nowSecs(), cancelType, *id, call.shopId});
    return MethodResult::ok();
}

// A state that does not allow re-sending answers ok(false) rather than an error.
MethodResult reassign(MethodCall &call)
{
    const std::optional<qint64> id = Methods::idOf(call.param("order_id"));
    if (!id)
        return Methods::badParameter(QStringLiteral("缺少订单号"));
    QSqlQuery q = call.db.query(
        QStringLiteral("SELECT order_status, is_retry FROM orders WHERE id = ? AND shop_id = ?"),
        {*id, call.shopId});
    if (!q.next())
        return orderNotFound();
    // Only a waiting order that was never re-sent can be sent again.
    if (q.value(0).toString() != QLatin1String("10") || q.value(1).toLongLong() != 1)
        return MethodResult::ok(JsonValue(false));
    // is_retry 2 marks the order as re-sent, so a second call answers false. The shop was already
    // checked by the SELECT above.
    call.db.query(QStringLiteral("UPDATE orders SET is_retry = 2 WHERE id = ?"), {*id});
    return MethodResult::ok(JsonValue(true));
}

MethodResult courierList(MethodCall &call)
{
    // Lists every courier, whatever the shop, in sort order.
    QSqlQuery q = call.db.query(QStringLiteral("SELECT id, name, phone FROM couriers ORDER BY sort"));
    JsonValue::Array list;
    while (q.next()) {
        JsonObject c;
        c.insert(QStringLiteral("id"), JsonValue(q.value(0).toString()));
        c.insert(QStringLiteral("name"), JsonValue(q.value(1).toString()));
        c.insert(QStringLiteral("courier_id"), JsonValue(q.value(0).toString()));
        c.insert(QStringLiteral("courier_name"), JsonValue(q.value(1).toString()));
        c.insert(QStringLiteral("courier_phone"), JsonValue(q.value(2).toString()));
        list.append(JsonValue(c));
    }
    return MethodResult::ok(JsonValue(JsonObject{{QStringLiteral("list"), JsonValue(list)}}));
}

MethodResult stats(MethodCall &call)
{
    MethodResult error;
    std::optional<DayRange> days = readDays(call, "start_date", "end_date", false, &error);
    if (!days)
        return error;
    if (days->to == 0) { // no range: today
        const QDate today = ShanghaiTime::date(call.now);
        days = DayRange{ShanghaiTime::startOfDay(today), ShanghaiTime::startOfDay(today.addDays(1))};
    }
    // Summing the comparisons counts the matching rows. Cancelled orders add nothing to either
    // amount, and the collected amount counts only is_collect '1'.
    QSqlQuery q = call.db.query(
        QStringLiteral(
            "SELECT COUNT(*),"
            " SUM(order_status = '10'), SUM(order_status = '20'), SUM(order_status = '30'),"
            " SUM(order_status = '40'), SUM(order_status IN ('98', '99')),"
            " SUM(CASE WHEN order_status IN ('98', '99') THEN 0 ELSE actual_amount END),"
            " SUM(CASE WHEN order_status IN ('98', '99') OR is_collect <> '1' THEN 0 ELSE actual_amount END)"
            " FROM orders WHERE shop_id = ? AND create_time >= ? AND create_time < ?"),
        {call.shopId, days->from, days->to});
    // An aggregate without GROUP BY always returns one row. Sums over no rows are null, which
    // toLongLong reads as 0, so an empty day shows "0".
    q.next();
    auto count = [&q](int column) { return JsonValue(QString::number(q.value(column).toLongLong())); };
    JsonObject data;
    data.insert(QStringLiteral("total_order_number"), count(0));
    data.insert(QStringLiteral("total_new_number"), count(1));
    data.insert(QStringLiteral("total_confirm_number"), count(2));
    data.insert(QStringLiteral("total_delivery_number"), count(3));
    data.insert(QStringLiteral("total_finish_number"), count(4));
    data.insert(QStringLiteral("total_cancel_number"), count(5));
    data.insert(QStringLiteral("total_order_amount"), JsonValue(Money::format(q.value(6).toLongLong())));
    data.insert(QStringLiteral("total_collect_amount"), JsonValue(Money::format(q.value(7).toLongLong())));
    return MethodResult::ok(JsonValue(data));
}

MethodResult platformList(MethodCall &call)
{
    // With the shop's session: its bound platforms; without: every platform a shop can bind.
    QSqlQuery q =
        call.shopId != 0
            ? call.db.query(QStringLiteral("SELECT p.id, p.name, p.is_show FROM shop_platforms b"
                                           " JOIN platforms p ON p.id = b.platform_id"
                                           " WHERE b.shop_id = ? ORDER BY b.position"),
                            {call.shopId})
            : call.db.query(QStringLiteral("SELECT id, name, is_show FROM platforms WHERE is_show = '1'"
                                           " ORDER BY sort"));
    JsonValue::Array list;
    while (q.next()) {
        JsonObject p;
        p.insert(QStringLiteral("id"), JsonValue(q.value(0).toString()));
        p.insert(QStringLiteral("name"), JsonValue(q.value(1).toString()));
        p.insert(QStringLiteral("platform_id"), JsonValue(q.value(0).toString()));
        p.insert(QStringLiteral("platform_name"), JsonValue(q.value(1).toString()));
        // is_enabled is always "1".
        p.insert(QStringLiteral("is_enabled"), JsonValue(QStringLiteral("1")));
        p.insert(QStringLiteral("is_show"), JsonValue(q.value(2).toString()));
        list.append(JsonValue(p));
    }
    return MethodResult::ok(JsonValue(JsonObject{{QStringLiteral("list"), JsonValue(list)}}));
}

// Replaces the shop's whole binding list. An empty array removes every binding.
MethodResult platformBind(MethodCall &call)
{
    const JsonValue ids = call.param("platform_ids");
    if (!ids.isArray())
        return Methods::badParameter(QStringLiteral("请选择要绑定的平台"));
    if (ids.toArray().size() > MaxBoundPlatforms)
        return Methods::badParameter(QStringLiteral("一次最多绑定%1个平台").arg(MaxBoundPlatforms));
    QList<qint64> chosen;
    for (const JsonValue &id : ids.toArray()) {
        const std::optional<qint64> n = Methods::idOf(id);
        // Every id must be a shown platform; the first bad one refuses the whole request before
        // anything is deleted.
        if (!n ||
            !call.db.scalar(QStringLiteral("SELECT 1 FROM platforms WHERE id = ? AND is_show = '1'"), {*n})
                 .isValid())
            return Methods::badParameter(QStringLiteral("平台不存在：%1").arg(id.text()));
        // Duplicates keep their first position, and positions follow the request's order.
        if (!chosen.contains(*n))
            chosen.append(*n);
    }
    SandboxTransaction t(call.db);
    call.db.query(QStringLiteral("DELETE FROM shop_platforms WHERE shop_id = ?"), {call.shopId});
    for (qsizetype i = 0; i < chosen.size(); ++i)
        call.db.query(
            QStringLiteral("INSERT INTO shop_platforms (shop_id, platform_id, position) VALUES (?, ?, ?)"),
            {call.shopId, chosen.at(i), qint64(i)});
    t.commit();
    return MethodResult::ok();
}

// Returns error text, or nothing on success. With an empty toState the order steps one state on
// (10→20, 20→30, 30→40); 40, 98 and 99 cannot step. A named state may be any of the six.
std::optional<QString> advance(SandboxService &service, qint64 orderId, const QString &toState)
{
    const SandboxDb &db = service.db();
    QSqlQuery q =
        db.query(QStringLiteral("SELECT order_status, courier_id FROM orders WHERE id = ?"), {orderId});
    if (!q.next())
        return QStringLiteral("no such order");
    const QString from = q.value(0).toString();
    QString to = toState;
    if (to.isEmpty()) {
        const qsizetype index = OrderStates.indexOf(from);
        if (index < 0 || index >= 3)
            return QStringLiteral("order %1 is in state %2 and cannot move on").arg(orderId).arg(from);
        to = OrderStates.at(index + 1);
    }
    if (!OrderStates.contains(to))
        return QStringLiteral("unknown state %1").arg(to);
    const qint64 now = service.now().toSecsSinceEpoch();
    SandboxTransaction t(db);
    // Both cancelled states record reason 1 and the current time.
    if (to == QLatin1String("98") || to == QLatin1String("99")) {
        db.query(QStringLiteral(
                     "UPDATE orders SET order_status = ?, cancel_time = ?, cancel_type = '1' WHERE id = ?"),
                 {to, now, orderId});
    } else {
        // Level 0 to 3 follows the index in OrderStates.
        const int level = int(OrderStates.indexOf(to));
        // Moving to state 20 or beyond with courier "0" assigns the first courier by sort as both
        // courier and confirmer.
        if (level >= 1 && q.value(1).toString() == QLatin1String("0")) {
            const QString courier =
                db.scalar(QStringLiteral("SELECT id FROM couriers ORDER BY sort LIMIT 1")).toString();
            db.query(QStringLiteral("UPDATE orders SET courier_id = ?, confirm_id = ? WHERE id = ?"),
                     {courier, courier, orderId});
        }
        // A CASE without ELSE gives null, so timestamps above the target level are cleared.
        // Timestamps at or below it keep their value, or get now if empty. For example, moving to
        // "20" (level 1) keeps or sets comfirm_time and clears delivery_time and arrive_time.
        db.query(
            QStringLiteral("UPDATE orders SET order_status = ?,"
                           " comfirm_time = CASE WHEN ? >= 1 THEN COALESCE(comfirm_time, ?) END,"
                           " delivery_time = CASE WHEN ? >= 2 THEN COALESCE(delivery_time, ?) END,"
                           " arrive_time = CASE WHEN ? >= 3 THEN COALESCE(arrive_time, ?) END WHERE id = ?"),
            {to, level, now, level, now, level, now, orderId});
    }
    t.commit();
    // The notification is sent only after the commit, so listeners read the new state.
    service.notifyOrderState(orderId, to);
    return std::nullopt;
}

} // namespace OrderMethods
