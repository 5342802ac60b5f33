#include "records.h"

#include "qvjsonutility.h"
#include "userdefaults.h"

#include <span>

namespace {

// One record field: its name (for QML), its JSON key (null: filled from no member) and where it
// lives. The keys are made once, so that reading a record converts no text.
template <class Record> struct Field
{
    const char *name;
    QString key;
    JsonValue Record::*member;
};

template <class Record> Record fromFields(const JsonValue &dict, std::span<const Field<Record>> fields)
{
    Record record;
    for (const Field<Record> &field : fields) {
        if (!field.key.isNull())
            record.*field.member = recordMember(dict, field.key);
    }
    return record;
}

template <class Record> QVariantMap variantMap(const Record &record, std::span<const Field<Record>> fields)
{
    QVariantMap map;
    for (const Field<Record> &field : fields)
        map.insert(QString::fromLatin1(field.name), (record.*field.member).toVariant());
    return map;
}

#define SHOP_FIELD(Record, f)                                                                                \
    Field<Record>                                                                                            \
    {                                                                                                        \
#f, QStringLiteral(#f), &Record::f                                                                   \
    }
#define SHOP_FIELD_KEY(Record, f, key)                                                                       \
    Field<Record>                                                                                            \
    {                                                                                                        \
#f, QStringLiteral(key), &Record::f                                                                  \
    }
// A field that no member fills.
#define SHOP_FIELD_NO_KEY(Record, f)                                                                         \
    Field<Record>                                                                                            \
    {                                                                                                        \
#f, QString(), &Record::f                                                                            \
    }

const Field<ShopInfo> shopFields[] = {
    SHOP_FIELD_KEY(ShopInfo, ID, "id"),
    SHOP_FIELD(ShopInfo, name),
    SHOP_FIELD(ShopInfo, shop_id),
    SHOP_FIELD(ShopInfo, shop_name),
    SHOP_FIELD(ShopInfo, shop_phone),
    SHOP_FIELD(ShopInfo, branch_id),
    SHOP_FIELD(ShopInfo, branch_name),
    SHOP_FIELD(ShopInfo, is_enabled),
    SHOP_FIELD(ShopInfo, type),
    SHOP_FIELD_NO_KEY(ShopInfo, type_title),
    SHOP_FIELD(ShopInfo, shop_operator_name),
    SHOP_FIELD(ShopInfo, platform_ids),
    SHOP_FIELD(ShopInfo, latitude),
    SHOP_FIELD(ShopInfo, longitude),
    SHOP_FIELD(ShopInfo, address),
    SHOP_FIELD(ShopInfo, balance),
    SHOP_FIELD(ShopInfo, frozen_balance),
    SHOP_FIELD(ShopInfo, valid_balance),
    SHOP_FIELD(ShopInfo, logic_type),
};

const Field<StatsInfo> statsFields[] = {
    SHOP_FIELD_KEY(StatsInfo, ID, "id"),         SHOP_FIELD(StatsInfo, name),
    SHOP_FIELD(StatsInfo, total_order_number),   SHOP_FIELD(StatsInfo, total_new_number),
    SHOP_FIELD(StatsInfo, total_confirm_number), SHOP_FIELD(StatsInfo, total_delivery_number),
    SHOP_FIELD(StatsInfo, total_finish_number),  SHOP_FIELD(StatsInfo, total_cancel_number),
    SHOP_FIELD(StatsInfo, total_order_amount),   SHOP_FIELD(StatsInfo, total_collect_amount),
};

const Field<JPushInfo> pushFields[] = {
    SHOP_FIELD_KEY(JPushInfo, stype, "type"),
    SHOP_FIELD(JPushInfo, action),
    SHOP_FIELD(JPushInfo, data),
    SHOP_FIELD(JPushInfo, expire_time),
    SHOP_FIELD(JPushInfo, platform),
    SHOP_FIELD(JPushInfo, app),
    SHOP_FIELD(JPushInfo, title),
    SHOP_FIELD(JPushInfo, content),
};

const Field<MessageInfo> messageFields[] = {
    SHOP_FIELD(MessageInfo, message_id),
    SHOP_FIELD(MessageInfo, title),
    SHOP_FIELD(MessageInfo, content),
    SHOP_FIELD(MessageInfo, create_time),
};

const Field<UserInfo> userFields[] = {
    SHOP_FIELD_KEY(UserInfo, ID, "id"),
    SHOP_FIELD(UserInfo, name),
    SHOP_FIELD(UserInfo, shop_id),
    SHOP_FIELD(UserInfo, shop_session),
    SHOP_FIELD(UserInfo, session_expire_time),
};

// is_retry, an integer, is filled apart (between remark and order_sn).
const Field<OrderList> orderFields[] = {
    SHOP_FIELD_KEY(OrderList, ID, "id"),    SHOP_FIELD(OrderList, name),
    SHOP_FIELD(OrderList, shop_id),         SHOP_FIELD(OrderList, shop_name),
    SHOP_FIELD(OrderList, shop_phone),      SHOP_FIELD(OrderList, from_name),
    SHOP_FIELD(OrderList, from_phone),      SHOP_FIELD(OrderList, from_address),
    SHOP_FIELD(OrderList, from_latitude),   SHOP_FIELD(OrderList, from_longitude),
    SHOP_FIELD(OrderList, order_id),        SHOP_FIELD(OrderList, serial_number),
    SHOP_FIELD(OrderList, platform_id),     SHOP_FIELD(OrderList, platform_name),
    SHOP_FIELD(OrderList, order_status),    SHOP_FIELD(OrderList, order_status_title),
    SHOP_FIELD(OrderList, order_amount),    SHOP_FIELD(OrderList, actual_amount),
    SHOP_FIELD(OrderList, discount_amount), SHOP_FIELD(OrderList, is_collect),
    SHOP_FIELD(OrderList, reserve_time),    SHOP_FIELD(OrderList, receive_name),
    SHOP_FIELD(OrderList, receive_phone),   SHOP_FIELD(OrderList, address),
    SHOP_FIELD(OrderList, create_time),     SHOP_FIELD(OrderList, comfirm_time),
    SHOP_FIELD(OrderList, delivery_time),   SHOP_FIELD(OrderList, arrive_time),
    SHOP_FIELD(OrderList, cancel_time),     SHOP_FIELD(OrderList, cancel_type_title),
    SHOP_FIELD(OrderList, confirm_id),      SHOP_FIELD(OrderList, courier_id),
    SHOP_FIELD(OrderList, courier_name),    SHOP_FIELD(OrderList, courier_phone),
    SHOP_FIELD(OrderList, remark),          SHOP_FIELD(OrderList, order_sn),
};

const Field<CourierInfo> courierFields[] = {
    SHOP_FIELD_KEY(CourierInfo, ID, "id"),
    SHOP_FIELD(CourierInfo, name),
    SHOP_FIELD(CourierInfo, courier_id),
    SHOP_FIELD(CourierInfo, courier_name),
};

const Field<BalanceInfo> balanceFields[] = {
    SHOP_FIELD(BalanceInfo, balance_id),
    SHOP_FIELD(BalanceInfo, balance_type),
    SHOP_FIELD(BalanceInfo, balance_type_title),
    SHOP_FIELD(BalanceInfo, status),
    SHOP_FIELD(BalanceInfo, status_title),
    SHOP_FIELD(BalanceInfo, amount),
    SHOP_FIELD(BalanceInfo, balance),
    SHOP_FIELD(BalanceInfo, create_time),
    SHOP_FIELD(BalanceInfo, spend_amount),
};

const Field<PlatformInfo> platformFields[] = {
    SHOP_FIELD_KEY(PlatformInfo, ID, "id"), SHOP_FIELD(PlatformInfo, name),
    SHOP_FIELD(PlatformInfo, platform_id),  SHOP_FIELD(PlatformInfo, platform_name),
    SHOP_FIELD(PlatformInfo, is_enabled),   SHOP_FIELD(PlatformInfo, is_show),
};

const Field<UpdateInfo> updateFields[] = {
    SHOP_FIELD(UpdateInfo, version_id),
    SHOP_FIELD_KEY(UpdateInfo, update_app_type, "app_type"),
    SHOP_FIELD_KEY(UpdateInfo, update_app_version, "app_version"),
    SHOP_FIELD(UpdateInfo, file),
    SHOP_FIELD_KEY(UpdateInfo, version_description, "description"),
    SHOP_FIELD(UpdateInfo, is_reload),
};

#undef SHOP_FIELD
#undef SHOP_FIELD_KEY

// Null members removed at any depth, null array elements dropped. Nothing when the value nests deeper
// than the JSON reader and writer allow.
std::optional<JsonValue> withoutNulls(const JsonValue &value, int depth)
{
    if (value.isArray() || value.isObject()) {
        if (depth >= QvJsonUtility::MaxDepth)
            return std::nullopt;
    }
    if (value.isObject()) {
        JsonObject stripped;
        for (const auto &[key, member] : value.toObject()) {
            if (member.isEmptyValue())
                continue;
            std::optional<JsonValue> kept = withoutNulls(member, depth + 1);
            if (!kept)
                return std::nullopt;
            stripped.insert(key, *kept);
        }
        return JsonValue(stripped);
    }
    if (value.isArray()) {
        JsonValue::Array stripped;
        for (const JsonValue &element : value.toArray()) {
            if (element.isEmptyValue())
                continue;
            std::optional<JsonValue> kept = withoutNulls(element, depth + 1);
            if (!kept)
                return std::nullopt;
            stripped.append(*kept);
        }
        return JsonValue(stripped);
    }
    return value;
}

const QString ShopInfoKey = QStringLiteral("shopInfo");

} // namespace

ShopInfo ShopInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<ShopInfo>(dict, shopFields);
}

QVariantMap ShopInfo::toVariantMap() const
{
    return variantMap<ShopInfo>(*this, shopFields);
}

void ShopInfo::save(const std::optional<JsonValue> &dict)
{
    UserDefaults &defaults = UserDefaults::standard();
    std::optional<JsonValue> stripped;
    if (dict && dict->isObject())
        stripped = withoutNulls(*dict, 0);
    if (stripped)
        defaults.setValue(ShopInfoKey, *stripped);
    else
        defaults.remove(ShopInfoKey);
    defaults.sync();
}

std::optional<JsonValue> ShopInfo::getShopInfo()
{
    const UserDefaults &defaults = UserDefaults::standard();
    const JsonValue stored = defaults.value(ShopInfoKey);
    if (!stored.isObject())
        return std::nullopt;
    // A dictionary kept from another shop's session is not this shop's.
    const JsonObject &shop = stored.toObject();
    const JsonValue storedShopId = shop.contains(QStringLiteral("shop_id"))
                                       ? shop.value(QStringLiteral("shop_id"))
                                       : shop.value(QStringLiteral("id"));
    if (storedShopId.text() != defaults.value(QStringLiteral("shop_id")).text())
        return std::nullopt;
    return stored;
}

StatsInfo StatsInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<StatsInfo>(dict, statsFields);
}

QVariantMap StatsInfo::toVariantMap() const
{
    return variantMap<StatsInfo>(*this, statsFields);
}

JPushInfo JPushInfo::infoFromDict(const JsonValue &dict)
{
    JPushInfo info = fromFields<JPushInfo>(dict, pushFields);
    if (!info.data.isObject())
        info.data = JsonValue();
    return info;
}

QVariantMap JPushInfo::toVariantMap() const
{
    return variantMap<JPushInfo>(*this, pushFields);
}

MessageInfo MessageInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<MessageInfo>(dict, messageFields);
}

QVariantMap MessageInfo::toVariantMap() const
{
    return variantMap<MessageInfo>(*this, messageFields);
}

UserInfo UserInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<UserInfo>(dict, userFields);
}

QVariantMap UserInfo::toVariantMap() const
{
    return variantMap<UserInfo>(*this, userFields);
}

OrderList OrderList::infoFromDict(const JsonValue &dict)
{
    OrderList order = fromFields<OrderList>(dict, orderFields);
    order.is_retry = dict["is_retry"].intReading();
    return order;
}

QVariantMap OrderList::toVariantMap() const
{
    QVariantMap map = variantMap<OrderList>(*this, orderFields);
    map.insert(QStringLiteral("is_retry"), is_retry);
    return map;
}

CourierInfo CourierInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<CourierInfo>(dict, courierFields);
}

QVariantMap CourierInfo::toVariantMap() const
{
    return variantMap<CourierInfo>(*this, courierFields);
}

BalanceInfo BalanceInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<BalanceInfo>(dict, balanceFields);
}

QVariantMap BalanceInfo::toVariantMap() const
{
    return variantMap<BalanceInfo>(*this, balanceFields);
}

PlatformInfo PlatformInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<PlatformInfo>(dict, platformFields);
}

QVariantMap PlatformInfo::toVariantMap() const
{
    return variantMap<PlatformInfo>(*this, platformFields);
}

UpdateInfo UpdateInfo::infoFromDict(const JsonValue &dict)
{
    return fromFields<UpdateInfo>(dict, updateFields);
}

QVariantMap UpdateInfo::toVariantMap() const
{
    return variantMap<UpdateInfo>(*this, updateFields);
}
