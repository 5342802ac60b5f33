#pragma once

#include "jsonvalue.h"
#include "records.h"

#include <QList>
#include <QString>

#include <optional>

// What the sign-in request tells the service about the device: its kind and the longer side of its
// screen in points. The application frame fills it from its device profile.
struct DeviceProfileInfo
{
    enum class Idiom
    {
        Unknown, // the device does not tell its kind: treated as a phone
        Phone,
        Pad,
    };

    Idiom idiom = Idiom::Phone;
    qreal longerSide = 667;
};

// The parameter dictionary of every service call, one builder per call site (and per variant where
// one site sends two shapes). Members are inserted in the order the call site puts them in; the
// order has no effect on the wire.
//
// Types: every member is a JSON text, except
//   - values passed on as the service gave them (JsonValue in, JsonValue out): order_id, platform_id
//     of a chosen platform, courier_id, message_id, the elements of platform_ids, and the shop's ids
//     when read from the store (IdSource::Stored); an empty (Undefined) value is left out, since it
//     cannot be written;
//   - the integer is_collect inside the items of "order.add_list";
//   - the boolean is_check of "captcha.sms" from the phone step.
// Numbers the client formats itself with "%f" have six decimals ("60.000000").
namespace RequestParams {

// How a call site sends the shop's identity.
enum class IdSource
{
    // "shop_id" and "shop_session" as stored, each only when a value is stored (the empty text that
    // sign-out leaves counts as stored); sent as stored (a number stays a number).
    Stored,
    // NSUtil::shop_Id() and NSUtil::shop_Session(): always sent, as texts ("" when nothing is stored).
    Accessor,
};

// "shop_id" and "shop_session" alone.
JsonObject shopIds(IdSource source);

// "%f" of a number: six decimals.
QString formatF(double value);

// "model_sdk_int" for a device: on a phone, or a device that does not tell its kind, a longer side
// below 568 points gives "Phone4s", exactly 568 "Phone5", 667 "Phone6", 736 "Phone6P"; nothing for
// any other size and for a pad.
std::optional<QString> modelSdkInt(const DeviceProfileInfo &device);

// ---- shop and sign-in ----

// "shop.login" from the sign-in screen. push_token is the stored one (even ""), else "";
// network_type is left out while netType is unset.
JsonObject shopLogin(const QString &phone, const QString &password, const DeviceProfileInfo &device,
                     const std::optional<QString> &netType);

// The shop-details step's values for "shop.add".
struct ShopAddFields
{
    QString captcha_key;     // from the SMS-code step
    QString captcha_content; // the SMS code
    QString shop_name;
    QString shop_phone; // the contact telephone of the details form
    QString new_password;
    QString repeat_password;
    QString shop_operator_name;
    QString address;
    QString city;      // the application's last city
    QString latitude;  // the application's last position, already "%f" text
    QString longitude; // as latitude
    QString day_total;
    std::optional<QString> type; // the chosen shop type's key
};
// "shop.add": each member only when not empty; then "type" whenever one is chosen.
JsonObject shopAdd(const ShopAddFields &fields);

// "shop.forget_password" from the code step of a password reset.
JsonObject shopForgetPassword(const QString &phone, const QString &captchaKey, const QString &captchaContent,
                              const QString &newPassword, const QString &repeatPassword);

// "shop.change_password": stored ids and the three passwords.
JsonObject shopChangePassword(const QString &oldPassword, const QString &newPassword,
                              const QString &repeatPassword);

// "shop.get": accessor ids from the send-orders tab, stored ids from the balance screen and the
// settings tab.
JsonObject shopGet(IdSource source);

// "shop.get_type": no parameters.
JsonObject shopGetType();

// "shop.reassign": accessor ids from the order list, stored ids from the search results.
JsonObject shopReassign(IdSource source, const JsonValue &orderId);

// "shop.upload_push_token": accessor ids and the push registration id.
JsonObject shopUploadPushToken(const QString &pushToken);

// ---- orders and couriers ----

// "order.get" from the order detail: stored ids, and order_id when the detail has an order.
JsonObject orderGet(const JsonValue &orderId);

// "order.get_list" from the order list: accessor ids, the tab's state group ("10,20,30", "40" or
// "98,99"), ten orders a page.
JsonObject orderGetList(const QString &orderStatus, qint64 pageNo);

// "order.get_list" from the search results: stored ids, the date range, twenty orders a page, then
// platform_id, is_collect, serial_number (order_no) and tail_number (phone_no), each only when not
// empty.
JsonObject orderSearch(const SearchInfo &search, qint64 pageNo);

// "order.get_address" from the off-line form.
JsonObject orderGetAddress(const QString &receivePhone);

// The off-line form's values for "order.add".
struct OffLineOrderFields
{
    QString actual_amount;
    qint64 is_collect = 2; // 1 collect on delivery, 2 not
    QString receive_phone;
    QString address;
    QString remark;
    JsonValue chosenCourierId; // the chosen courier's id; empty when none is chosen
    JsonValue orderCourierId;  // an add-on order's own courier_id; wins over the chosen one
    bool geocoded = false;     // false: latitude and longitude are sent as "0"
    double latitude = 0;
    double longitude = 0;
};
// "order.add": accessor ids and the order.
JsonObject orderAdd(const OffLineOrderFields &fields);

// "order.add_list" from the send-orders tab: accessor ids, the chosen platform ("1" when none is
// chosen, i.e. platformId is empty) and one item per row {serial_number, actual_amount, is_collect}.
JsonObject orderAddList(const JsonValue &platformId, const QList<OrderInfo> &orders);

// "order.cancel": stored ids, the order and the reason (1 to 4).
JsonObject orderCancel(const JsonValue &orderId, qint64 cancelType);

// "courier.get_list": stored ids.
JsonObject courierGetList();

// ---- statistics and platforms ----

// "stats.shop": accessor ids from the send-orders tab, stored ids from today's statistics.
JsonObject statsShop(IdSource source);
// "stats.shop" from the history page: stored ids, then start_date and end_date only when both are
// not empty.
JsonObject statsShopHistory(const QString &startDate, const QString &endDate);

// "platform.get_list" with the shop's ids (the shop's own platforms): accessor ids from the
// send-orders tab, stored ids from the binding screen.
JsonObject platformGetList(IdSource source);
// "platform.get_list" without parameters (every platform).
JsonObject platformGetAll();

// "platform.bind": stored ids and the chosen platforms' ids in order (an empty list is sent).
JsonObject platformBind(const QList<JsonValue> &platformIds);

// ---- balance and payments ----

// "balance.get_list": stored ids, the day ("yyyy-MM-dd"), ten records a page.
JsonObject balanceGetList(const QString &startTime, qint64 pageNo);

// "balance.withdraw": accessor ids, the amount as typed, owner_id = the shop id again.
JsonObject balanceWithdraw(const QString &amount);

// The payment service of a top-up.
enum class PayChannel
{
    Wallet,    // payment_id "2"
    Messaging, // payment_id "3"
};
// "pay.add": stored ids, the amount, from "ios", the payment service.
JsonObject payAdd(const QString &totalFee, PayChannel channel);

// "pay.get": shop_id by the accessor, shop_session when stored, pay_sn when known.
JsonObject payGet(const std::optional<QString> &paySn);

// ---- captcha, messages, feedback, version ----

// "captcha.image": the image size as "%f" texts (60 x 30 from the phone step).
JsonObject captchaImage(double width, double height);

// "captcha.sms" from the phone step: with is_check = true.
JsonObject captchaSmsChecked(const QString &phone, const QString &captchaKey, const QString &captchaContent);
// "captcha.sms" from the captcha overlay: without is_check.
JsonObject captchaSms(const QString &phone, const QString &captchaKey, const QString &captchaContent);

// "message.get_list": stored ids, is_pages "true", the page, push_token only when stored, twenty
// messages a page.
JsonObject messageGetList(qint64 pageNo);

// "message.get": accessor ids and the message's id.
JsonObject messageGet(const JsonValue &messageId);

// "advice.add": stored ids and the text as it stands.
JsonObject adviceAdd(const QString &content);

// "version.get": accessor ids, app_type "3" and the client version.
JsonObject versionGet();

} // namespace RequestParams
