#pragma once

#include "qvoperation.h"
#include "records.h"
#include "servicemethods.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The request classes: one per answer shape. Each turns the envelope's "data" into what its delegate
// receives and, where its failures differ from the base, replaces parseFail:
//   forward  the base: opFail with the text, or with nothing
//   drop     nothing reaches the delegate
//   fixed    opFail("验证码有误") for every failure, the missing network included
// Errors 20026 and 20027 keep the base road (opFailForErrorCode) in every class.
//
// Each class also says what it reads of "data" (answerData): a success whose "data" is absent,
// null or of another kind, or that holds no record where the class reads one (a shop or sign-in
// without its "shop_id", statistics without a figure), is malformed and takes the failure road
// with no text (QvOperation); so does an answer without a body, unless the class reads nothing of
// "data". List rows without their id are left out of the list (rowsFromArray).
//
// Results travel as QVariant; the C++ type each class delivers is given with the class, to be read
// with qvariant_cast. "nothing" is an invalid QVariant. JsonValue results are values as the answer
// gave them; an absent or null value is nothing.
//
// A request is made with makeOperation<Class>(delegate, params), which signs the parameters for the
// class's service method, and started with executeOp(). The request keeps itself alive until its
// answer has been handled.

// A count the service sends with a page ("pages", "total") that is not a non-negative number: how
// many there are is unknown, and a paged list pages on until an empty page.
inline constexpr qint64 UnknownCount = -1;
// The count reading: a non-negative number's integer part, or a text of decimal digits (blanks
// around it allowed), saturating at the 64-bit limit; UnknownCount for anything else (absent, null,
// a negative number or text, another text, a boolean, an array or an object).
qint64 countReading(const JsonValue &value);

namespace operations_detail {
// The envelope's "data"; Undefined without an envelope.
inline JsonValue dataOf(const std::optional<JsonValue> &envelope)
{
    return envelope ? (*envelope)["data"] : JsonValue();
}
// A JsonValue result: nothing for an absent or null value.
inline QVariant jsonResult(const JsonValue &value)
{
    return value.isEmptyValue() ? QVariant() : QVariant::fromValue(value);
}
// A list of records: nothing for no list.
template <class Record> QVariant listResult(const std::optional<QList<Record>> &records)
{
    return records ? QVariant::fromValue(*records) : QVariant();
}
// A page of records to the delegate, if there still is one: the rows of "data"."list", with
// "data"."total" and "data"."pages" by their count reading.
template <class Record> void reportPage(QvOperationDelegate *delegate, const JsonValue &data)
{
    const QVariant records = listResult(rowsFromArray<Record>(data["list"]));
    const qint64 total = countReading(data["total"]);
    const qint64 pages = countReading(data["pages"]);
    if (delegate)
        delegate->opSuccess(records, total, pages);
}
} // namespace operations_detail

// Makes a request of the class for its service method (Class::Method) with the signed parameters.
template <class Operation>
std::shared_ptr<Operation> makeOperation(QObject *delegate, const JsonObject &params)
{
    return std::make_shared<Operation>(delegate, OpInfo::forMethod(methodName(Operation::Method), params));
}

// ---- shop and sign-in ----

// "shop.login"; forward.
// Success ("data" an object with a "shop_id" and a "shop_session" text that is not empty): stores
// "shop_id", "shop_session" and "session_expire_time" of it (an absent or null expiry removes its
// key), then opSuccess(UserInfo). Any other answer, an empty one included, stores nothing and gives
// opFail(nothing). Its answer is never logged: it carries the session token.
class LoginOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopLogin;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::SignIn; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    bool logsResponse() const override { return false; }
};

// "shop.add"; forward. opSuccess(JsonValue data).
class RegisterEndOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopAdd;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "shop.forget_password"; fixed text. opSuccess(JsonValue data); every failure opFail("验证码有误").
class UpdateMiOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopForgetPassword;
    static const QString FailureText; // "验证码有误"
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// "shop.change_password"; forward. opSuccess(JsonValue data).
class ModifyPasswordOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopChangePassword;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "shop.get"; forward. Saves "data" (an object with a "shop_id") with ShopInfo::save, then
// opSuccess(ShopInfo).
class ShopInfoOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopGet;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Shop; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "shop.get_type"; forward. opSuccess(JsonValue data), an object from type key to type title.
class ShopTypeOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopGetType;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "shop.reassign"; drop. "data" reading true: opSuccess(nothing, tag "重发订单成功"); false: nothing.
class ReAssignOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopReassign;
    static const QString SuccessTag; // "重发订单成功"
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Flag; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// "shop.upload_push_token"; drop. Never calls back on success or failure (20026/20027 excepted),
// but for a refused binding: the registration serves another shop, or the push service no longer
// knows it (40003 reaches opFailForErrorCode).
class PushTokenOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::ShopUploadPushToken;
    static constexpr qint64 BindRefused = 40003;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// ---- orders and couriers ----

// "order.get"; drop. opSuccess(OrderList).
class OrderInfoOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::OrderGet;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// "order.get_list"; forward. opSuccess(QList<OrderList> or nothing when the list is empty, total,
// pages), total and pages by the count reading of "data"."total" and "data"."pages"; rows without
// an "order_id" are left out.
class OrderListOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::OrderGetList;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::List; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "order.get_address"; drop. opSuccess(QStringList addresses, tag nothing) only when at least one
// address is known: the "address" of each element of "data"."list" in order, skipping elements that
// are not objects and addresses that are absent, null or not a text or number.
class OrderAddressOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::OrderGetAddress;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::List; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// "order.add"; forward. opSuccess(nothing).
class OffLineOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::OrderAdd;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "order.add_list"; forward. "data" reading true: opSuccess(QString "发单成功"); false, null or
// absent (an empty answer too): opSuccess(nothing).
class SendOrderOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::OrderAddList;
    static const QString SuccessText; // "发单成功"
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::FlagOrNone; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "order.cancel"; forward. opSuccess(nothing).
class CancleOrderOPeration : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::OrderCancel;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "courier.get_list"; drop. opSuccess(QList<CourierInfo> or nothing when the list is empty); rows
// without a "courier_id" are left out.
class SwitchCouriersOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::CourierGetList;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::List; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// ---- statistics and platforms ----

// "stats.shop"; drop. opSuccess(StatsInfo) for "data" holding at least one figure.
class StatsOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::StatsShop;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Figures; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// "platform.get_list" with the shop's ids; forward. "data" is an object; its "list" with elements:
// opSuccess(QList<PlatformInfo>), rows without a "platform_id" left out; an empty array, or one
// with no such row: opSuccess(an empty QList<PlatformInfo>); no array there: no callback.
class PlatformOPeration : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::PlatformGetList;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "platform.get_list" without parameters; drop. opSuccess(QList<PlatformInfo> or nothing when the
// list is empty, tag "PlatformAllOperation"); rows without a "platform_id" are left out.
class PlatformAllOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::PlatformGetList;
    static const QString Tag; // "PlatformAllOperation"
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::List; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// "platform.bind"; forward. opSuccess(nothing, tag "") — an empty text tag, not nothing.
class BindPlatformOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::PlatformBind;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// ---- balance and payments ----

// "balance.get_list"; forward. opSuccess(JsonValue envelope): the whole answer; the screen reads
// "data"."list" (its rows with a "balance_id", rowsFromArray), "data"."pages" and
// "data"."spend_amount".
class BalanceOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::BalanceGetList;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::List; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "balance.withdraw"; forward. opSuccess(nothing).
class WithdrawCashOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::BalanceWithdraw;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "pay.add" for the wallet app; forward. opSuccess(JsonValue envelope, tag "pay"): the whole
// answer, whose "data" holds "pay_sn" and "request" (the order text for the payment kit).
class PayOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::PayAdd;
    static const QString Tag; // "pay"
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "pay.add" for the messaging app's payment; forward. opSuccess(JsonValue data): "pay_sn" and
// "request" {partnerid, prepayid, noncestr, timestamp, package, sign}.
class WXPayOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::PayAdd;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "pay.get"; forward. opSuccess(JsonValue "data"."is_finish" or nothing, tag "check_pay_result");
// the text "1" means paid.
class CheckPayResultOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::PayGet;
    static const QString Tag; // "check_pay_result"
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// ---- captcha, messages, feedback, version ----

// "captcha.image"; drop. opSuccess(JsonValue data) with "captcha_key" and "captcha_base64".
class RegisterFirstOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::CaptchaImage;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
    void parseFail(const std::optional<QString> &message) override;
};

// "captcha.sms"; forward. opSuccess(JsonValue data), or, on a request marked with
// setAnswersWithTag(true) (the phone step and the captcha overlay, which tell this answer apart from
// their other requests' by its empty tag), opSuccess(JsonValue data, tag nothing).
class RegisterSecondOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::CaptchaSms;
    using QvOperation::QvOperation;

    void setAnswersWithTag(bool tagged) { m_answersWithTag = tagged; }
    bool answersWithTag() const { return m_answersWithTag; }

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;

private:
    bool m_answersWithTag = false;
};

// "message.get_list"; forward. opSuccess(QList<MessageInfo> or nothing when the list is empty,
// total, pages), total and pages by the count reading; rows without a "message_id" are left out.
class MessageOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::MessageGetList;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::List; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "message.get"; forward. "data" an object: opSuccess(MessageInfo); an array (no such message):
// opSuccess(nothing).
class MessageDetailOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::MessageGet;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::ObjectOrArray; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "advice.add"; forward. opSuccess(JsonValue data).
class SubmitOpinionOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::AdviceAdd;
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Unread; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// "version.get"; forward. opSuccess(UpdateInfo, tag "update").
class UpdateOperation : public QvOperation
{
public:
    static constexpr ServiceMethod Method = ServiceMethod::VersionGet;
    static const QString Tag; // "update"
    using QvOperation::QvOperation;

protected:
    AnswerData answerData() const override { return AnswerData::Object; }
    void parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text) override;
};

// ---- unused ----

// Requests with the base's handling only; nothing sends them.
class AddOrderOperation : public QvOperation
{
public:
    using QvOperation::QvOperation;
};

class LogoutOperation : public QvOperation
{
public:
    using QvOperation::QvOperation;
};
