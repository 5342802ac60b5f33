#pragma once

#include "baseinfo.h"

#include <QMetaType>

// The records that the request classes build from the service's answers. Fields are named as the
// service names its members, except where a comment gives the member's key. See BaseInfo for the
// class functions every record has.

#define SHOP_RECORD_FUNCTIONS(Record)                                                                        \
    static Record infoFromDict(const JsonValue &dict);                                                       \
    static std::optional<QList<Record>> arrayFromArray(const JsonValue &array)                               \
    {                                                                                                        \
        return recordsFromArray<Record>(array);                                                              \
    }                                                                                                        \
    static std::optional<QList<Record>> arrayFromDict(const JsonValue &dict)                                 \
    {                                                                                                        \
        return arrayFromArray(dict["data"]);                                                                 \
    }

// The shop as "shop.get" returns it; also kept across launches under "shopInfo".
class ShopInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue shop_id;
    JsonValue shop_name;
    JsonValue shop_phone;
    JsonValue branch_id;
    JsonValue branch_name;
    JsonValue is_enabled;
    JsonValue type;
    JsonValue type_title; // no key in the answer: always empty
    JsonValue shop_operator_name;
    JsonValue platform_ids; // kept whole, whatever its type
    JsonValue latitude;
    JsonValue longitude;
    JsonValue address;
    JsonValue balance;
    JsonValue frozen_balance;
    JsonValue valid_balance;
    JsonValue logic_type;

    SHOP_RECORD_FUNCTIONS(ShopInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;

    // Keeps the shop dictionary under "shopInfo" without its null members (at any depth) and flushes
    // the store. Nothing, or a value that is not an object, removes the stored dictionary.
    static void save(const std::optional<JsonValue> &dict);
    // The stored dictionary; nothing when none is stored, it is not an object, or it belongs to
    // another shop than the signed-in "shop_id".
    static std::optional<JsonValue> getShopInfo();

    // Whether a "shop.get" answer's "data" holds a shop: an object whose "shop_id" is an id
    // (isRecordId).
    static bool holdsShop(const JsonValue &dict);
};

class StatsInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue total_order_number;
    JsonValue total_new_number;
    JsonValue total_confirm_number;
    JsonValue total_delivery_number;
    JsonValue total_finish_number;
    JsonValue total_cancel_number;
    JsonValue total_order_amount;
    JsonValue total_collect_amount;

    SHOP_RECORD_FUNCTIONS(StatsInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;

    // Whether a "stats.shop" answer's "data" holds figures: an object with at least one of the
    // eight figures as a number or a text that is not empty.
    static bool holdsFigures(const JsonValue &dict);
};

// A pushed notice.
class JPushInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue stype; // "type"
    JsonValue action;
    JsonValue data; // an object only; any other value leaves it empty
    JsonValue expire_time;
    JsonValue platform;
    JsonValue app;
    JsonValue title;
    JsonValue content;

    SHOP_RECORD_FUNCTIONS(JPushInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;
};

class MessageInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue message_id;
    JsonValue title;
    JsonValue content;
    JsonValue create_time;

    static constexpr QStringView IdKey = u"message_id"; // a list row's id (rowsFromArray)
    SHOP_RECORD_FUNCTIONS(MessageInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;
};

// The sign-in answer.
class UserInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue shop_id;
    JsonValue shop_session;
    JsonValue session_expire_time;

    SHOP_RECORD_FUNCTIONS(UserInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;

    // Whether a sign-in answer's "data" holds a sign-in: an object whose "shop_id" is an id
    // (isRecordId) and whose "shop_session" is a text that is not empty.
    static bool holdsSignIn(const JsonValue &dict);
};

// One delivery order.
class OrderList : public BaseInfo
{
    Q_GADGET

public:
    JsonValue shop_id;
    JsonValue shop_name;
    JsonValue shop_phone;
    JsonValue from_name;
    JsonValue from_phone;
    JsonValue from_address;
    JsonValue from_latitude;
    JsonValue from_longitude;
    JsonValue order_id;
    JsonValue serial_number; // the platform's order number
    JsonValue platform_id;
    JsonValue platform_name;
    JsonValue order_status; // state code, see orderstates.h
    JsonValue order_status_title;
    JsonValue order_amount;
    JsonValue actual_amount;
    JsonValue discount_amount;
    JsonValue is_collect; // "1" collect on delivery, "2" not
    JsonValue reserve_time;
    JsonValue receive_name;
    JsonValue receive_phone;
    JsonValue address;
    JsonValue create_time;
    JsonValue comfirm_time;
    JsonValue delivery_time;
    JsonValue arrive_time;
    JsonValue cancel_time;
    JsonValue cancel_type_title;
    JsonValue confirm_id;
    JsonValue courier_id;
    JsonValue courier_name;
    JsonValue courier_phone;
    JsonValue remark;
    qint64 is_retry = 0; // integer reading of "is_retry"
    JsonValue order_sn;  // the service's order number

    static constexpr QStringView IdKey = u"order_id"; // a list row's id (rowsFromArray)
    SHOP_RECORD_FUNCTIONS(OrderList)
    Q_INVOKABLE QVariantMap toVariantMap() const;
};

class CourierInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue courier_id;
    JsonValue courier_name;

    static constexpr QStringView IdKey = u"courier_id"; // a list row's id (rowsFromArray)
    SHOP_RECORD_FUNCTIONS(CourierInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;
};

class BalanceInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue balance_id;
    JsonValue balance_type;
    JsonValue balance_type_title;
    JsonValue status;
    JsonValue status_title;
    JsonValue amount;
    JsonValue balance;
    JsonValue create_time;
    JsonValue spend_amount;

    static constexpr QStringView IdKey = u"balance_id"; // a list row's id (rowsFromArray)
    SHOP_RECORD_FUNCTIONS(BalanceInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;
};

// A delivery platform; the binding screen rewrites is_enabled as the user ticks it.
class PlatformInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue platform_id;
    JsonValue platform_name;
    JsonValue is_enabled;
    JsonValue is_show;

    static constexpr QStringView IdKey = u"platform_id"; // a list row's id (rowsFromArray)
    SHOP_RECORD_FUNCTIONS(PlatformInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;
};

class UpdateInfo : public BaseInfo
{
    Q_GADGET

public:
    JsonValue version_id;
    JsonValue update_app_type;    // "app_type"
    JsonValue update_app_version; // "app_version"
    JsonValue file;
    JsonValue version_description; // "description"
    JsonValue is_reload;

    SHOP_RECORD_FUNCTIONS(UpdateInfo)
    Q_INVOKABLE QVariantMap toVariantMap() const;
};

#undef SHOP_RECORD_FUNCTIONS

// One platform order put into a batch by the send-orders tab. Only serial_number, actual_amount and
// is_collect are filled and read: they become one item of "list" of "order.add_list".
struct OrderInfo
{
    QString shop_id;
    QString shop_session;
    QString serial_number;
    QString platform_id;
    QString actual_amount;
    QString discount_amount;
    qint64 is_collect = 0; // 1 collect on delivery, 2 not
    QString reserve_time;
    QString receive_name;
    QString receive_phone;
    QString address;
    QString remark;
    QString latitude;
    QString longitude;
    QString courier_id;
    qint64 add_type = 0;

    OrderInfo() = default;
    OrderInfo(const QString &order, const QString &amount, qint64 collect)
        : serial_number(order), actual_amount(amount), is_collect(collect)
    {
    }
};

// The order-search criteria. Each may be empty; platform_id keeps the platform's id as the service
// gave it (a number stays a number when it is sent).
struct SearchInfo
{
    JsonValue start_date;
    JsonValue end_date;
    JsonValue platform_id;
    JsonValue is_collect;
    JsonValue order_no;
    JsonValue phone_no;
};

Q_DECLARE_METATYPE(ShopInfo)
Q_DECLARE_METATYPE(StatsInfo)
Q_DECLARE_METATYPE(JPushInfo)
Q_DECLARE_METATYPE(MessageInfo)
Q_DECLARE_METATYPE(UserInfo)
Q_DECLARE_METATYPE(OrderList)
Q_DECLARE_METATYPE(CourierInfo)
Q_DECLARE_METATYPE(BalanceInfo)
Q_DECLARE_METATYPE(PlatformInfo)
Q_DECLARE_METATYPE(UpdateInfo)
Q_DECLARE_METATYPE(OrderInfo)
Q_DECLARE_METATYPE(SearchInfo)
