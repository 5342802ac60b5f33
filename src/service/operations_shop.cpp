/*
 * Handles answers to the shop account requests: sign-in, registration, password reset and change,
 * shop details and types, order re-send and push-token upload. Sign-in writes the shop id, session
 * and expiry into UserDefaults before calling back. The shop details are saved with ShopInfo::save
 * before the ShopInfo is delivered, so a delegate that reads stored values in its callback sees
 * the new ones. Failure handling differs per class: the password reset always reports one fixed
 * text, the re-send stays silent, and the push-token upload passes on only code 40003.
 */
#include "operations.h"

#include "userdefaults.h"

using operations_detail::dataOf;
using operations_detail::jsonResult;

namespace {

// Stores a sign-in value; an absent value removes the key, and so does one that cannot be stored,
// so that no value of an earlier sign-in survives next to the new ones.
void storeSignInValue(UserDefaults &defaults, const QString &key, const JsonValue &value)
{
    // setValue's boolean result is the only signal used; the caller is not told when a key was
    // removed instead of stored.
    if (!defaults.setValue(key, value))
        defaults.remove(key);
}

} // namespace

// ---- LoginOperation ----

void LoginOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                  const AnswerText &text)
{
    Q_UNUSED(text)
    // "data" holds a shop id and a session (answerData): an answer without them never gets here.
    const UserInfo user = UserInfo::infoFromDict(dataOf(envelope));
    // All three keys are written before the delegate is called, so its callback already finds the
    // new session stored.
    UserDefaults &defaults = UserDefaults::standard();
    storeSignInValue(defaults, UserDefaults::ShopIdKey, user.shop_id);
    storeSignInValue(defaults, UserDefaults::ShopSessionKey, user.shop_session);
    storeSignInValue(defaults, UserDefaults::SessionExpireTimeKey, user.session_expire_time);
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant::fromValue(user));
}

// ---- RegisterEndOperation ----

void RegisterEndOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                        const AnswerText &text)
{
    // Registration passes "data" as it came, or nothing when it is absent or null.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)));
}

// ---- UpdateMiOperation ----

const QString UpdateMiOperation::FailureText = QStringLiteral("验证码有误");

void UpdateMiOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                     const AnswerText &text)
{
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)));
}

void UpdateMiOperation::parseFail(const std::optional<QString> &message)
{
    // The service's own message is discarded, and the delegate always sees FailureText.
    Q_UNUSED(message)
    if (QvOperationDelegate *d = delegate())
        d->opFail(FailureText);
}

// ---- ModifyPasswordOperation ----

void ModifyPasswordOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                           const AnswerText &text)
{
    // The password change passes "data" through jsonResult, like registration.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)));
}

// ---- ShopInfoOperation ----

void ShopInfoOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                     const AnswerText &text)
{
    Q_UNUSED(text)
    const JsonValue data = dataOf(envelope);
    // Saving comes before the callback, and both read the same "data", so the stored shop matches
    // the ShopInfo passed on.
    ShopInfo::save(data);
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant::fromValue(ShopInfo::infoFromDict(data)));
}

// ---- ShopTypeOperation ----

void ShopTypeOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                     const AnswerText &text)
{
    // The type map from "data" is passed unchanged, with each type key mapped to its title.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)));
}

// ---- ReAssignOperation ----

const QString ReAssignOperation::SuccessTag = QStringLiteral("重发订单成功");

void ReAssignOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                     const AnswerText &text)
{
    Q_UNUSED(text)
    // A refused re-send shows nothing.
    if (!dataOf(envelope).boolReading())
        return;
    // Only a true reading reaches the delegate, with no result and SuccessTag as the tag.
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant(), SuccessTag);
}

void ReAssignOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
}

// ---- PushTokenOperation ----

void PushTokenOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                      const AnswerText &text)
{
    // Success is not reported to the delegate at all.
    Q_UNUSED(envelope)
    Q_UNUSED(text)
}

void PushTokenOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
    if (answerCode() != BindRefused)
        return;
    if (QvOperationDelegate *d = delegate())
        d->opFailForErrorCode(BindRefused);
}
