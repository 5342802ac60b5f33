/*
 * Builds each shop record from a service answer, and turns it back into a QVariantMap, through one
 * field table per record type; it also keeps the shop dictionary across launches. Each table entry
 * holds the member's name, its answer key and a member pointer. Every record's infoFromDict and
 * toVariantMap only pass the dictionary, or the record itself, to the matching table's read or
 * variantMap. The holds… checks tell whether an answer's data carries a usable record before it is
 * read. save and getShopInfo share the "shopInfo" entry of UserDefaults, and getShopInfo only
 * returns that entry while its shop id matches the stored "shop_id".
 */
#include "records.h"

#include "qvjsonutility.h"
#include "recordfields.h"
#include "userdefaults.h"

namespace {

// The stringised member name is used for both name and answer key, so the member must be spelled
// exactly as the service spells its key.
#define SHOP_FIELD(Record, f)                                                                                \
    RecordField<Record>                                                                                      \
    {                                                                                                        \
#f, #f, &Record::f                                                                                   \
    }
// Like SHOP_FIELD, but the answer key is given separately, as when ID is read from "id" or stype
// from "type"; type_title is given a nullptr key.
#define SHOP_FIELD_KEY(Record, f, key)                                                                       \
    RecordField<Record>                                                                                      \
    {                                                                                                        \
#f, key, &Record::f                                                                                  \
    }
// A member kept whole, as the answer gave it (a structure, not a text).
#define SHOP_WHOLE_FIELD(Record, f)                                                                          \
    RecordField<Record>                                                                                      \
    {                                                                                                        \
#f, #f, &Record::f, nullptr, true                                                                    \
    }
// The JsonValue member slot gets nullptr and the member pointer goes into the slot after it, the
// one used for an integer member such as OrderList::is_retry.
#define SHOP_INT_FIELD(Record, f)                                                                            \
    RecordField<Record>                                                                                      \
    {                                                                                                        \
#f, #f, nullptr, &Record::f                                                                          \
    }

// ID is read from "id", platform_ids is kept whole, and type_title has no answer key.
const RecordFields<ShopInfo> shopFields = {
    SHOP_FIELD_KEY(ShopInfo, ID, "id"),
    SHOP_FIELD(ShopInfo, name),
    SHOP_FIELD(ShopInfo, shop_id),
    SHOP_FIELD(ShopInfo, shop_name),
    SHOP_FIELD(ShopInfo, shop_phone),
    SHOP_FIELD(ShopInfo, branch_id),
    SHOP_FIELD(ShopInfo, branch_name),
    SHOP_FIELD(ShopInfo, is_enabled),
    SHOP_FIELD(ShopInfo, type),
    SHOP_FIELD_KEY(ShopInfo, type_title, nullptr),
    SHOP_FIELD(ShopInfo, shop_operator_name),
    SHOP_WHOLE_FIELD(ShopInfo, platform_ids),
    SHOP_FIELD(ShopInfo, latitude),
    SHOP_FIELD(ShopInfo, longitude),
    SHOP_FIELD(ShopInfo, address),
    SHOP_FIELD(ShopInfo, balance),
    SHOP_FIELD(ShopInfo, frozen_balance),
    SHOP_FIELD(ShopInfo, valid_balance),
    SHOP_FIELD(ShopInfo, logic_type),
};

// These are the same eight keys that holdsFigures tests, so a figure added here should be added
// there as well.
const RecordFields<StatsInfo> statsFields = {
    SHOP_FIELD_KEY(StatsInfo, ID, "id"),         SHOP_FIELD(StatsInfo, name),
    SHOP_FIELD(StatsInfo, total_order_number),   SHOP_FIELD(StatsInfo, total_new_number),
    SHOP_FIELD(StatsInfo, total_confirm_number), SHOP_FIELD(StatsInfo, total_delivery_number),
    SHOP_FIELD(StatsInfo, total_finish_number),  SHOP_FIELD(StatsInfo, total_cancel_number),
    SHOP_FIELD(StatsInfo, total_order_amount),   SHOP_FIELD(StatsInfo, total_collect_amount),
};

// stype reads the "type" key; data is kept whole so that infoFromDict can then drop any value that
// is not an object.
const RecordFields<JPushInfo> pushFields = {
    SHOP_FIELD_KEY(JPushInfo, stype, "type"),
    SHOP_FIELD(JPushInfo, action),
    SHOP_WHOLE_FIELD(JPushInfo, data),
    SHOP_FIELD(JPushInfo, expire_time),
    SHOP_FIELD(JPushInfo, platform),
    SHOP_FIELD(JPushInfo, app),
    SHOP_FIELD(JPushInfo, title),
    SHOP_FIELD(JPushInfo, content),
};

// This table has no ID entry; a message row is identified by message_id through
// MessageInfo::IdKey.
const RecordFields<MessageInfo> messageFields = {
    SHOP_FIELD(MessageInfo, message_id),
    SHOP_FIELD(MessageInfo, title),
    SHOP_FIELD(MessageInfo, content),
    SHOP_FIELD(MessageInfo, create_time),
};

// holdsSignIn tests the shop_id and shop_session keys of the same answer before it is read through
// this table.
const RecordFields<UserInfo> userFields = {
    SHOP_FIELD_KEY(UserInfo, ID, "id"),
    SHOP_FIELD(UserInfo, name),
    SHOP_FIELD(UserInfo, shop_id),
    SHOP_FIELD(UserInfo, shop_session),
    SHOP_FIELD(UserInfo, session_expire_time),
};

// Every member is read as a JsonValue except is_retry, which goes through the integer slot.
const RecordFields<OrderList> orderFields = {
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
    SHOP_FIELD(OrderList, remark),          SHOP_INT_FIELD(OrderList, is_retry),
    SHOP_FIELD(OrderList, order_sn),
};

// The id columns are "id" and "courier_id"; CourierInfo::IdKey picks courier_id for list rows.
const RecordFields<CourierInfo> courierFields = {
    SHOP_FIELD_KEY(CourierInfo, ID, "id"),
    SHOP_FIELD(CourierInfo, name),
    SHOP_FIELD(CourierInfo, courier_id),
    SHOP_FIELD(CourierInfo, courier_name),
};

// This table has no ID entry; a balance row is identified by balance_id.
const RecordFields<BalanceInfo> balanceFields = {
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

// is_enabled is the member that the binding screen rewrites before the ids are sent through
// platformBind.
const RecordFields<PlatformInfo> platformFields = {
    SHOP_FIELD_KEY(PlatformInfo, ID, "id"), SHOP_FIELD(PlatformInfo, name),
    SHOP_FIELD(PlatformInfo, platform_id),  SHOP_FIELD(PlatformInfo, platform_name),
    SHOP_FIELD(PlatformInfo, is_enabled),   SHOP_FIELD(PlatformInfo, is_show),
};

// Three answer keys differ from the member names: "app_type", "app_version" and "description" fill
// update_app_type, update_app_version and version_description.
const RecordFields<UpdateInfo> updateFields = {
    SHOP_FIELD(UpdateInfo, version_id),
    SHOP_FIELD_KEY(UpdateInfo, update_app_type, "app_type"),
    SHOP_FIELD_KEY(UpdateInfo, update_app_version, "app_version"),
    SHOP_FIELD(UpdateInfo, file),
    SHOP_FIELD_KEY(UpdateInfo, version_description, "description"),
    SHOP_FIELD(UpdateInfo, is_reload),
};

#undef SHOP_FIELD
#undef SHOP_FIELD_KEY
#undef SHOP_WHOLE_FIELD
#undef SHOP_INT_FIELD

// Null members removed at any depth, null array elements dropped. Nothing when the value nests deeper
// than the JSON reader and writer allow.
std::optional<JsonValue> withoutNulls(const JsonValue &value, int depth)
{
    // Only containers count against the depth. The top value is at depth 0, so a container at
    // depth MaxDepth or deeper makes the call fail, while a number or text at any depth is kept.
    if (value.isArray() || value.isObject()) {
        if (depth >= QvJsonUtility::MaxDepth)
            return std::nullopt;
    }
    if (value.isObject()) {
        JsonObject stripped;
        for (const auto &[key, member] : value.toObject()) {
            // Empty members are skipped before the recursive call, so they never reach the depth
            // check.
            if (member.isEmptyValue())
                continue;
            std::optional<JsonValue> kept = withoutNulls(member, depth + 1);
            // One failing member fails the whole object, and that failure climbs to the top call;
            // no partly stripped copy is returned.
            if (!kept)
                return std::nullopt;
            stripped.insert(key, *kept);
        }
        return JsonValue(stripped);
    }
    if (value.isArray()) {
        JsonValue::Array stripped;
        for (const JsonValue &element : value.toArray()) {
            // A dropped element shifts the later ones down, so [1, null, 2] becomes [1, 2].
            if (element.isEmptyValue())
                continue;
            std::optional<JsonValue> kept = withoutNulls(element, depth + 1);
            if (!kept)
                return std::nullopt;
            stripped.append(*kept);
        }
        return JsonValue(stripped);
    }
    // Scalars come back unchanged. An empty value is only removed as a member or element; at top
    // level it is returned as it is.
    return value;
}

// The UserDefaults key that save and getShopInfo share.
const QString ShopInfoKey = QStringLiteral("shopInfo");

} // namespace

ShopInfo ShopInfo::infoFromDict(const JsonValue &dict)
{
    // A new ShopInfo member is only read once it has an entry in shopFields.
    return shopFields.read(dict);
}

QVariantMap ShopInfo::toVariantMap() const
{
    // Built from the same table as infoFromDict, so both cover the same members.
    return shopFields.variantMap(*this);
}

void ShopInfo::save(const std::optional<JsonValue> &dict)
{
    UserDefaults &defaults = UserDefaults::standard();
    std::optional<JsonValue> stripped;
    // Only an object is stripped. Any other value, or an object nested too deep for withoutNulls,
    // leaves stripped empty, so the stored entry is removed instead of overwritten.
    if (dict && dict->isObject())
        stripped = withoutNulls(*dict, 0);
    if (stripped)
        defaults.setValue(ShopInfoKey, *stripped);
    else
        defaults.remove(ShopInfoKey);
    // Flushes to storage on both the set path and the remove path.
    defaults.sync();
}

bool ShopInfo::holdsShop(const JsonValue &dict)
{
    // isObject is tested first, so the "shop_id" lookup only counts on an object.
    return dict.isObject() && isRecordId(dict["shop_id"]);
}

std::optional<JsonValue> ShopInfo::getShopInfo()
{
    const UserDefaults &defaults = UserDefaults::standard();
    const JsonValue stored = defaults.value(ShopInfoKey);
    // A missing entry or a stored value that is not an object gives nothing.
    if (!stored.isObject())
        return std::nullopt;
    // A dictionary kept from another shop's session is not this shop's.
    const JsonObject &shop = stored.toObject();
    // A dictionary without "shop_id" falls back to its "id" member.
    const JsonValue storedShopId = shop.contains(QStringLiteral("shop_id"))
                                       ? shop.value(QStringLiteral("shop_id"))
                                       : shop.value(QStringLiteral("id"));
    // Both sides are compared through text(). A mismatch, such as after signing in as another
    // shop, hides the stored dictionary but does not delete it.
    if (storedShopId.text() != defaults.value(QStringLiteral("shop_id")).text())
        return std::nullopt;
    return stored;
}

StatsInfo StatsInfo::infoFromDict(const JsonValue &dict)
{
    return statsFields.read(dict);
}

QVariantMap StatsInfo::toVariantMap() const
{
    return statsFields.variantMap(*this);
}

bool StatsInfo::holdsFigures(const JsonValue &dict)
{
    if (!dict.isObject())
        return false;
    // Returns at the first figure that passes isRecordId, so one usable figure among the eight is
    // enough; if none passes, the answer is false.
    for (const char *figure :
         {"total_order_number", "total_new_number", "total_confirm_number", "total_delivery_number",
          "total_finish_number", "total_cancel_number", "total_order_amount", "total_collect_amount"}) {
        if (isRecordId(dict[figure])) // a number, or a text that is not empty
            return true;
    }
    return false;
}

JPushInfo JPushInfo::infoFromDict(const JsonValue &dict)
{
    JPushInfo info = pushFields.read(dict);
    // Non-object data, such as an array or a text, is replaced by an empty value, so a caller sees
    // either an object or nothing.
    if (!info.data.isObject())
        info.data = JsonValue();
    return info;
}

QVariantMap JPushInfo::toVariantMap() const
{
    return pushFields.variantMap(*this);
}

MessageInfo MessageInfo::infoFromDict(const JsonValue &dict)
{
    return messageFields.read(dict);
}

QVariantMap MessageInfo::toVariantMap() const
{
    return messageFields.variantMap(*this);
}

UserInfo UserInfo::infoFromDict(const JsonValue &dict)
{
    return userFields.read(dict);
}

QVariantMap UserInfo::toVariantMap() const
{
    return userFields.variantMap(*this);
}

bool UserInfo::holdsSignIn(const JsonValue &dict)
{
    const JsonValue session = dict["shop_session"];
    // The session is looked up before the object test, but the && checks dict.isObject() first, so
    // a dict that is not an object gives false.
    return dict.isObject() && isRecordId(dict["shop_id"]) && session.isString() &&
           !session.toString().isEmpty();
}

OrderList OrderList::infoFromDict(const JsonValue &dict)
{
    // is_retry is filled through the integer slot of its table entry.
    return orderFields.read(dict);
}

QVariantMap OrderList::toVariantMap() const
{
    return orderFields.variantMap(*this);
}

CourierInfo CourierInfo::infoFromDict(const JsonValue &dict)
{
    return courierFields.read(dict);
}

QVariantMap CourierInfo::toVariantMap() const
{
    return courierFields.variantMap(*this);
}

BalanceInfo BalanceInfo::infoFromDict(const JsonValue &dict)
{
    return balanceFields.read(dict);
}

QVariantMap BalanceInfo::toVariantMap() const
{
    return balanceFields.variantMap(*this);
}

PlatformInfo PlatformInfo::infoFromDict(const JsonValue &dict)
{
    return platformFields.read(dict);
}

QVariantMap PlatformInfo::toVariantMap() const
{
    return platformFields.variantMap(*this);
}

UpdateInfo UpdateInfo::infoFromDict(const JsonValue &dict)
{
    return updateFields.read(dict);
}

QVariantMap UpdateInfo::toVariantMap() const
{
    return updateFields.variantMap(*this);
}
