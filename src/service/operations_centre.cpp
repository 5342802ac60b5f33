/*
 * Handles answers to the statistics, platform, balance, payment, captcha, message, feedback and
 * version requests, and provides the count reading that paged lists use. Each parseSuccess reads
 * the envelope's "data", or passes on the whole envelope for balance and payment. It turns that
 * into a record, a list or a JsonValue and calls the delegate, if one is present. The parseFail
 * overrides here have empty bodies, so these methods pass no failure on. RegisterSecondOperation's
 * tag depends on m_answersWithTag, which parseSuccess reads, so it takes effect only if set before
 * the answer is handled.
 */
#include "operations.h"

#include <algorithm>
#include <limits>

using operations_detail::dataOf;
using operations_detail::jsonResult;
using operations_detail::listResult;
using operations_detail::reportPage;

namespace {

// The whole envelope as the result; nothing without one.
QVariant envelopeResult(const std::optional<JsonValue> &envelope)
{
    // Unlike jsonResult, a present envelope is wrapped even when its content is null or empty;
    // only a missing envelope gives an invalid QVariant.
    return envelope ? QVariant::fromValue(*envelope) : QVariant();
}

} // namespace

// ---- counts ----

qint64 countReading(const JsonValue &value)
{
    // A number is judged by its written form: one starting with '-' gives UnknownCount, and any
    // other goes to intReading.
    if (value.isNumber())
        return value.numberText().startsWith(QLatin1Char('-')) ? UnknownCount : value.intReading();
    // Anything that is neither a number nor a text, such as a boolean, array, object or null,
    // gives UnknownCount.
    if (!value.isString())
        return UnknownCount;
    // Trimming first lets " 42 " count as 42, while an all-blank text becomes empty and is
    // rejected below.
    const QString text = value.toString().trimmed();
    // Only the ASCII digits 0 to 9 pass, so "+5", "-5", "4.2" and "1e3" all give UnknownCount,
    // even though toLongLong alone would accept some of them.
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return UnknownCount;
    bool ok = false;
    // Since the text holds only digits, toLongLong can fail only by overflow:
    // "9223372036854775808", one above the 64-bit maximum, saturates to 9223372036854775807.
    const qint64 count = text.toLongLong(&ok);
    return ok ? count : std::numeric_limits<qint64>::max(); // only digits: too many of them
}

// ---- StatsOperation ----

void StatsOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                  const AnswerText &text)
{
    // The StatsInfo built from "data" is handed over with no tag and no counts.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant::fromValue(StatsInfo::infoFromDict(dataOf(envelope))));
}

// Replaces the base failure handling with nothing, so a failed statistics request gets no callback
// from here.
void StatsOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
}

// ---- PlatformOPeration ----

void PlatformOPeration::parseSuccess(const std::optional<JsonValue> &envelope,
                                     const AnswerText &text)
{
    Q_UNUSED(text)
    const JsonValue list = dataOf(envelope)["list"];
    // No list in the answer: nothing to show, and nothing is called.
    if (!list.isArray())
        return;
    // An empty list is reported as such: the shop is bound to no platform.
    const QList<PlatformInfo> platforms = rowsFromArray<PlatformInfo>(list).value_or(QList<PlatformInfo>());
    // Unlike PlatformAllOperation, this always delivers a QList, possibly empty: a list holding
    // only rows without "platform_id" arrives as an empty QList<PlatformInfo>.
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant::fromValue(platforms));
}

// ---- PlatformAllOperation ----

const QString PlatformAllOperation::Tag = QStringLiteral("PlatformAllOperation");

// listResult gives an invalid QVariant when rowsFromArray returns no list; whatever the result, it
// goes out with Tag attached.
void PlatformAllOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                        const AnswerText &text)
{
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(listResult(rowsFromArray<PlatformInfo>(dataOf(envelope)["list"])), Tag);
}

// Failures stay silent here, as in the other classes that drop them.
void PlatformAllOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
}

// ---- BindPlatformOperation ----

void BindPlatformOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                         const AnswerText &text)
{
    // The tag is an empty text rather than std::nullopt, so a delegate comparing tags sees "" and
    // not a missing tag.
    Q_UNUSED(envelope)
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant(), QStringLiteral(""));
}

// ---- BalanceOperation ----

void BalanceOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                    const AnswerText &text)
{
    // The whole envelope is passed, so the receiver reads "data"."list", "pages" and
    // "spend_amount" itself; no rows are filtered here.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(envelopeResult(envelope));
}

// ---- WithdrawCashOperation ----

void WithdrawCashOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                         const AnswerText &text)
{
    // The answer's content is not read; success carries only an invalid QVariant.
    Q_UNUSED(envelope)
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant());
}

// ---- PayOperation ----

const QString PayOperation::Tag = QStringLiteral("pay");

// Like BalanceOperation, it hands on the whole envelope, tagged "pay", so the receiver reads
// "data"."pay_sn" and "data"."request".
void PayOperation::parseSuccess(const std::optional<JsonValue> &envelope, const AnswerText &text)
{
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(envelopeResult(envelope), Tag);
}

// ---- WXPayOperation ----

void WXPayOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                  const AnswerText &text)
{
    // Only "data" is passed, unlike PayOperation; a null or absent "data" becomes an invalid
    // QVariant through jsonResult.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)));
}

// ---- CheckPayResultOperation ----

const QString CheckPayResultOperation::Tag = QStringLiteral("check_pay_result");

// Only "is_finish" is passed; an absent or null one arrives as an invalid QVariant, still carrying
// the tag.
void CheckPayResultOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                           const AnswerText &text)
{
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)["is_finish"]), Tag);
}

// ---- RegisterFirstOperation ----

void RegisterFirstOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                          const AnswerText &text)
{
    // "data" with its "captcha_key" and "captcha_base64" is passed as it came; the image text is
    // not decoded here.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)));
}

void RegisterFirstOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
}

// ---- RegisterSecondOperation ----

void RegisterSecondOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                           const AnswerText &text)
{
    Q_UNUSED(text)
    QvOperationDelegate *d = delegate();
    // Without a delegate, the method returns before building the result.
    if (!d)
        return;
    const QVariant data = jsonResult(dataOf(envelope));
    // Both calls carry the same data; the flag only decides whether an explicit empty tag
    // (std::nullopt) is passed or the single-argument opSuccess is used.
    if (m_answersWithTag)
        d->opSuccess(data, std::nullopt);
    else
        d->opSuccess(data);
}

// ---- MessageOperation ----

void MessageOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                    const AnswerText &text)
{
    // reportPage reads "list", "total" and "pages" of "data": for example, "total": " 35 " arrives
    // as 35, and "pages": "abc" as UnknownCount.
    Q_UNUSED(text)
    reportPage<MessageInfo>(delegate(), dataOf(envelope));
}

// ---- MessageDetailOperation ----

void MessageDetailOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                          const AnswerText &text)
{
    Q_UNUSED(text)
    const JsonValue data = dataOf(envelope);
    // An array is the service's way of saying there is no such message.
    const QVariant result =
        data.isObject() ? QVariant::fromValue(MessageInfo::infoFromDict(data)) : QVariant();
    // Anything but an object, an array included, gives an invalid QVariant, and the delegate is
    // still called.
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(result);
}

// ---- SubmitOpinionOperation ----

void SubmitOpinionOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                          const AnswerText &text)
{
    // The service's "data" is passed as it came, or nothing when it is absent or null.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(jsonResult(dataOf(envelope)));
}

// ---- UpdateOperation ----

const QString UpdateOperation::Tag = QStringLiteral("update");

// The UpdateInfo built from "data" goes out with the "update" tag.
void UpdateOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                   const AnswerText &text)
{
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant::fromValue(UpdateInfo::infoFromDict(dataOf(envelope))), Tag);
}
