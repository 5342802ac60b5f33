/*
 * Builds the parameter object for each service request, one function per call, as a JsonObject
 * ready to send. Most functions start from shopIds, which adds the shop id and session either from
 * NSUtil's accessors or from the values kept in UserDefaults, as the IdSource chooses; some
 * functions fix the source themselves. The private helpers decide when a value is left out: an
 * empty JsonValue, an empty text, or a key that was never stored. Fixed codes, page sizes and page
 * numbers are written as texts, while values the service gave, such as order or platform ids, go
 * back with their own JSON type.
 */
#include "requestparams.h"

#include "config.h"
#include "nsutil.h"
#include "userdefaults.h"

namespace RequestParams {

namespace {

// These are parameter names; the stored values are read under UserDefaults' own keys.
const QString ShopIdKey = QStringLiteral("shop_id");
const QString ShopSessionKey = QStringLiteral("shop_session");

// A value passed on as the service gave it; an empty (absent) value cannot be written and is left out.
void putPassed(JsonObject &params, const QString &key, const JsonValue &value)
{
    // The value keeps its JSON type, so a numeric id goes out as a number and a text id as text.
    if (!value.isEmptyValue())
        params.insert(key, value);
}

// A text member only when it is not empty.
void putNonEmpty(JsonObject &params, const QString &key, const QString &text)
{
    if (!text.isEmpty())
        params.insert(key, text);
}

// A stored value as it is stored, only when one is stored.
void putStored(JsonObject &params, const QString &key, const QString &storeKey)
{
    const JsonValue stored = UserDefaults::standard().value(storeKey);
    // Only an undefined value counts as not stored; any other stored value, even an empty text, is
    // inserted as it is.
    if (!stored.isUndefined())
        params.insert(key, stored);
}

// A criterion of the search is "present" when it holds a value that is not the empty text.
bool isPresent(const JsonValue &value)
{
    // Besides empty values, the text "" also counts as absent.
    return !value.isEmptyValue() && !(value.isString() && value.toString().isEmpty());
}

} // namespace

JsonObject shopIds(IdSource source)
{
    JsonObject params;
    // Accessor reads the live NSUtil values and always inserts both keys. Stored reads
    // UserDefaults and leaves out any key that was never stored, so a store with no sign-in gives
    // an object missing one or both keys.
    if (source == IdSource::Accessor) {
        params.insert(ShopIdKey, NSUtil::shop_Id());
        params.insert(ShopSessionKey, NSUtil::shop_Session());
    } else {
        putStored(params, ShopIdKey, UserDefaults::ShopIdKey);
        putStored(params, ShopSessionKey, UserDefaults::ShopSessionKey);
    }
    return params;
}

QString formatF(double value)
{
    // Six decimals, as printf's %f gives them: 31.2 becomes "31.200000" and 0 becomes "0.000000".
    return QString::asprintf("%f", value);
}

std::optional<QString> modelSdkInt(const DeviceProfileInfo &device)
{
    // A pad sends no model.
    if (device.idiom == DeviceProfileInfo::Idiom::Pad)
        return std::nullopt;
    // Exact comparisons on the longer side: 568 gives Phone5, 667 Phone6, 736 Phone6P, anything
    // shorter than 568 Phone4s, and any other length, such as 600 or 812, gives nothing.
    const qreal side = device.longerSide;
    if (side < 568)
        return QStringLiteral("Phone4s");
    if (side == 568)
        return QStringLiteral("Phone5");
    if (side == 667)
        return QStringLiteral("Phone6");
    if (side == 736)
        return QStringLiteral("Phone6P");
    return std::nullopt;
}

// ---- shop and sign-in ----

JsonObject shopLogin(const QString &phone, const QString &password, const DeviceProfileInfo &device,
                     const std::optional<QString> &netType)
{
    JsonObject params;
    params.insert(QStringLiteral("shop_phone"), phone);
    params.insert(QStringLiteral("password"), password);
    // The push token is inserted on every login as text; messageGetList, by contrast, first checks
    // that one is stored.
    params.insert(QStringLiteral("push_token"),
                  UserDefaults::standard().value(UserDefaults::PushTokenKey).text());
    params.insert(QStringLiteral("servicer_type"), QStringLiteral("1"));
    // network_type and model_sdk_int are only sent when they are known.
    if (netType)
        params.insert(QStringLiteral("network_type"), *netType);
    if (const std::optional<QString> model = modelSdkInt(device))
        params.insert(QStringLiteral("model_sdk_int"), *model);
    return params;
}

JsonObject shopAdd(const ShopAddFields &fields)
{
    JsonObject params;
    // Every member goes through putNonEmpty, so a blank form field is left out instead of being
    // sent as ""; type is also left out when it is unset.
    putNonEmpty(params, QStringLiteral("captcha_key"), fields.captcha_key);
    putNonEmpty(params, QStringLiteral("shop_name"), fields.shop_name);
    putNonEmpty(params, QStringLiteral("captcha_content"), fields.captcha_content);
    putNonEmpty(params, QStringLiteral("shop_phone"), fields.shop_phone);
    putNonEmpty(params, QStringLiteral("new_password"), fields.new_password);
    putNonEmpty(params, QStringLiteral("repeat_password"), fields.repeat_password);
    putNonEmpty(params, QStringLiteral("shop_operator_name"), fields.shop_operator_name);
    putNonEmpty(params, QStringLiteral("address"), fields.address);
    putNonEmpty(params, QStringLiteral("city"), fields.city);
    putNonEmpty(params, QStringLiteral("latitude"), fields.latitude);
    putNonEmpty(params, QStringLiteral("longitude"), fields.longitude);
    putNonEmpty(params, QStringLiteral("day_total"), fields.day_total);
    if (fields.type)
        putNonEmpty(params, QStringLiteral("type"), *fields.type);
    return params;
}

JsonObject shopForgetPassword(const QString &phone, const QString &captchaKey, const QString &captchaContent,
                              const QString &newPassword, const QString &repeatPassword)
{
    JsonObject params;
    // All five members are sent, even when empty.
    params.insert(QStringLiteral("shop_phone"), phone);
    params.insert(QStringLiteral("captcha_key"), captchaKey);
    params.insert(QStringLiteral("captcha_content"), captchaContent);
    params.insert(QStringLiteral("new_password"), newPassword);
    params.insert(QStringLiteral("repeat_password"), repeatPassword);
    return params;
}

JsonObject shopChangePassword(const QString &oldPassword, const QString &newPassword,
                              const QString &repeatPassword)
{
    // The ids always come from the store, whatever the caller holds.
    JsonObject params = shopIds(IdSource::Stored);
    params.insert(QStringLiteral("old_password"), oldPassword);
    params.insert(QStringLiteral("new_password"), newPassword);
    params.insert(QStringLiteral("repeat_password"), repeatPassword);
    return params;
}

JsonObject shopGet(IdSource source)
{
    return shopIds(source);
}

JsonObject shopGetType()
{
    // The call takes an empty object and no shop ids.
    return {};
}

JsonObject shopReassign(IdSource source, const JsonValue &orderId)
{
    JsonObject params = shopIds(source);
    // An empty order id is left out, which leaves only the shop ids.
    putPassed(params, QStringLiteral("order_id"), orderId);
    return params;
}

JsonObject shopUploadPushToken(const QString &pushToken)
{
    // Uses the accessor ids, unlike the password change, which reads the store.
    JsonObject params = shopIds(IdSource::Accessor);
    params.insert(QStringLiteral("push_token"), pushToken);
    return params;
}

// ---- orders and couriers ----

JsonObject orderGet(const JsonValue &orderId)
{
    JsonObject params = shopIds(IdSource::Stored);
    putPassed(params, QStringLiteral("order_id"), orderId);
    return params;
}

JsonObject orderGetList(const QString &orderStatus, qint64 pageNo)
{
    JsonObject params = shopIds(IdSource::Accessor);
    params.insert(QStringLiteral("order_status"), orderStatus);
    // The page size is fixed at ten, and pageNo goes out as decimal text, so 3 becomes "3";
    // order_status is passed on unchanged.
    params.insert(QStringLiteral("page_size"), QStringLiteral("10"));
    params.insert(QStringLiteral("page_no"), QString::number(pageNo));
    params.insert(QStringLiteral("order_by"), QStringLiteral("1"));
    return params;
}

JsonObject orderSearch(const SearchInfo &search, qint64 pageNo)
{
    JsonObject params = shopIds(IdSource::Stored);
    // Both dates are always sent as text, even when empty; only the criteria after them are
    // optional.
    params.insert(QStringLiteral("start_date"), search.start_date.text());
    params.insert(QStringLiteral("page_no"), QString::number(pageNo));
    params.insert(QStringLiteral("page_size"), QStringLiteral("20"));
    params.insert(QStringLiteral("end_date"), search.end_date.text());
    // Only platform_id keeps its JSON type; the other criteria go out as text.
    if (isPresent(search.platform_id))
        params.insert(QStringLiteral("platform_id"), search.platform_id);
    if (isPresent(search.is_collect))
        putNonEmpty(params, QStringLiteral("is_collect"), search.is_collect.text());
    // isPresent and then putNonEmpty: a criterion whose text() comes out empty is still left out.
    // The order number goes under "serial_number" and the phone under "tail_number".
    if (isPresent(search.order_no))
        putNonEmpty(params, QStringLiteral("serial_number"), search.order_no.text());
    if (isPresent(search.phone_no))
        putNonEmpty(params, QStringLiteral("tail_number"), search.phone_no.text());
    return params;
}

JsonObject orderGetAddress(const QString &receivePhone)
{
    JsonObject params = shopIds(IdSource::Accessor);
    params.insert(QStringLiteral("receive_phone"), receivePhone);
    params.insert(QStringLiteral("logic_type"), QStringLiteral("1"));
    return params;
}

JsonObject orderAdd(const OffLineOrderFields &fields)
{
    JsonObject params = shopIds(IdSource::Accessor);
    params.insert(QStringLiteral("actual_amount"), fields.actual_amount);
    // is_collect goes out as decimal text here, so 1 becomes "1"; orderAddList sends it as a JSON
    // integer instead.
    params.insert(QStringLiteral("is_collect"), QString::number(fields.is_collect));
    params.insert(QStringLiteral("receive_phone"), fields.receive_phone);
    params.insert(QStringLiteral("address"), fields.address);
    params.insert(QStringLiteral("discount_amount"), QStringLiteral("0"));
    params.insert(QStringLiteral("platform_id"), QStringLiteral("5"));
    params.insert(QStringLiteral("remark"), fields.remark);
    // Two writes to the same key. The add-on courier is written second, after the chosen one;
    // either id is skipped when empty.
    putPassed(params, QStringLiteral("courier_id"), fields.chosenCourierId);
    // An add-on order goes to the courier already carrying the first order.
    putPassed(params, QStringLiteral("courier_id"), fields.orderCourierId);
    params.insert(QStringLiteral("add_type"), QStringLiteral("1"));
    // Without a geocode, both coordinates are the text "0", not the "0.000000" that formatF would
    // give.
    if (fields.geocoded) {
        params.insert(QStringLiteral("latitude"), formatF(fields.latitude));
        params.insert(QStringLiteral("longitude"), formatF(fields.longitude));
    } else {
        params.insert(QStringLiteral("latitude"), QStringLiteral("0"));
        params.insert(QStringLiteral("longitude"), QStringLiteral("0"));
    }
    return params;
}

JsonObject orderAddList(const JsonValue &platformId, const QList<OrderInfo> &orders)
{
    JsonObject params = shopIds(IdSource::Accessor);
    // An empty platform id becomes the text "1"; any other keeps its type.
    params.insert(QStringLiteral("platform_id"),
                  platformId.isEmptyValue() ? JsonValue(QStringLiteral("1")) : platformId);
    JsonValue::Array list;
    list.reserve(orders.size());
    // Items follow the order of orders. Only three members of each OrderInfo are sent, and the
    // rest never reach the request.
    for (const OrderInfo &order : orders) {
        JsonObject item;
        item.insert(QStringLiteral("serial_number"), order.serial_number);
        item.insert(QStringLiteral("actual_amount"), order.actual_amount);
        // is_collect goes out as a JSON integer, unlike the text that orderAdd sends.
        item.insert(QStringLiteral("is_collect"), JsonValue(order.is_collect));
        list.append(JsonValue(std::move(item)));
    }
    params.insert(QStringLiteral("list"), JsonValue(std::move(list)));
    return params;
}

JsonObject orderCancel(const JsonValue &orderId, qint64 cancelType)
{
    JsonObject params = shopIds(IdSource::Stored);
    putPassed(params, QStringLiteral("order_id"), orderId);
    // cancelType goes out as decimal text.
    params.insert(QStringLiteral("cancel_type"), QString::number(cancelType));
    return params;
}

JsonObject courierGetList()
{
    // Only the stored ids.
    return shopIds(IdSource::Stored);
}

// ---- statistics and platforms ----

JsonObject statsShop(IdSource source)
{
    return shopIds(source);
}

JsonObject statsShopHistory(const QString &startDate, const QString &endDate)
{
    JsonObject params = shopIds(IdSource::Stored);
    // The dates are sent only as a pair; one empty date leaves both out, so only the ids are sent.
    if (!startDate.isEmpty() && !endDate.isEmpty()) {
        params.insert(QStringLiteral("start_date"), startDate);
        params.insert(QStringLiteral("end_date"), endDate);
    }
    return params;
}

JsonObject platformGetList(IdSource source)
{
    return shopIds(source);
}

JsonObject platformGetAll()
{
    return {};
}

JsonObject platformBind(const QList<JsonValue> &platformIds)
{
    JsonObject params = shopIds(IdSource::Stored);
    JsonValue::Array ids;
    ids.reserve(platformIds.size());
    for (const JsonValue &id : platformIds) {
        // Empty ids are dropped and the rest keep their JSON type. An empty or all-empty list
        // still sends "platform_ids" as an empty array.
        if (!id.isEmptyValue())
            ids.append(id);
    }
    params.insert(QStringLiteral("platform_ids"), JsonValue(std::move(ids)));
    return params;
}

// ---- balance and payments ----

JsonObject balanceGetList(const QString &startTime, qint64 pageNo)
{
    JsonObject params;
    // The ids come from the store, as with shopIds(IdSource::Stored), and are left out when never
    // stored.
    putStored(params, ShopSessionKey, UserDefaults::ShopSessionKey);
    putStored(params, ShopIdKey, UserDefaults::ShopIdKey);
    params.insert(QStringLiteral("start_time"), startTime);
    params.insert(QStringLiteral("page_size"), QStringLiteral("10"));
    params.insert(QStringLiteral("page_no"), QString::number(pageNo));
    return params;
}

JsonObject balanceWithdraw(const QString &amount)
{
    JsonObject params = shopIds(IdSource::Accessor);
    params.insert(QStringLiteral("amount"), amount);
    // owner_id repeats the accessor shop id that is already sent as shop_id.
    params.insert(QStringLiteral("owner_id"), NSUtil::shop_Id());
    return params;
}

JsonObject payAdd(const QString &totalFee, PayChannel channel)
{
    JsonObject params = shopIds(IdSource::Stored);
    params.insert(QStringLiteral("total_fee"), totalFee);
    params.insert(QStringLiteral("from"), QStringLiteral("ios"));
    // Wallet sends payment_id "2"; every other channel sends "3".
    params.insert(QStringLiteral("payment_id"),
                  channel == PayChannel::Wallet ? QStringLiteral("2") : QStringLiteral("3"));
    return params;
}

JsonObject payGet(const std::optional<QString> &paySn)
{
    JsonObject params;
    // Mixes sources: the shop id comes from the accessor and is always inserted, while the session
    // comes from the store and is inserted only when stored.
    params.insert(ShopIdKey, NSUtil::shop_Id());
    putStored(params, ShopSessionKey, UserDefaults::ShopSessionKey);
    // pay_sn is only sent when it is given.
    if (paySn)
        params.insert(QStringLiteral("pay_sn"), *paySn);
    return params;
}

// ---- captcha, messages, feedback, version ----

JsonObject captchaImage(double width, double height)
{
    JsonObject params;
    // Sent as %f text, so a width of 120 becomes "120.000000".
    params.insert(QStringLiteral("width"), formatF(width));
    params.insert(QStringLiteral("height"), formatF(height));
    return params;
}

JsonObject captchaSmsChecked(const QString &phone, const QString &captchaKey, const QString &captchaContent)
{
    // The same three members as captchaSms, plus is_check sent as JSON true rather than as text.
    JsonObject params = captchaSms(phone, captchaKey, captchaContent);
    params.insert(QStringLiteral("is_check"), JsonValue(true));
    return params;
}

JsonObject captchaSms(const QString &phone, const QString &captchaKey, const QString &captchaContent)
{
    JsonObject params;
    params.insert(QStringLiteral("phone_number"), phone);
    params.insert(QStringLiteral("captcha_key"), captchaKey);
    params.insert(QStringLiteral("captcha_content"), captchaContent);
    return params;
}

JsonObject messageGetList(qint64 pageNo)
{
    JsonObject params = shopIds(IdSource::Stored);
    // is_pages is the text "true", not a boolean.
    params.insert(QStringLiteral("is_pages"), QStringLiteral("true"));
    params.insert(QStringLiteral("page_no"), QString::number(pageNo));
    const JsonValue pushToken = UserDefaults::standard().value(UserDefaults::PushTokenKey);
    // The push token is only sent when it is stored, and then as text.
    if (!pushToken.isUndefined())
        params.insert(QStringLiteral("push_token"), pushToken.text());
    params.insert(QStringLiteral("page_size"), QStringLiteral("20"));
    return params;
}

JsonObject messageGet(const JsonValue &messageId)
{
    JsonObject params = shopIds(IdSource::Accessor);
    // An empty message id is left out.
    putPassed(params, QStringLiteral("message_id"), messageId);
    return params;
}

JsonObject adviceAdd(const QString &content)
{
    JsonObject params = shopIds(IdSource::Stored);
    params.insert(QStringLiteral("advice_content"), content);
    return params;
}

JsonObject versionGet()
{
    JsonObject params = shopIds(IdSource::Accessor);
    params.insert(QStringLiteral("app_type"), QStringLiteral("3"));
    const QString version = Config::current().appVersion;
    // An empty configured version is sent as "1.0.0".
    params.insert(QStringLiteral("app_version"), version.isEmpty() ? QStringLiteral("1.0.0") : version);
    return params;
}

} // namespace RequestParams
