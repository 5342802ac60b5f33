/*
 * Turns answers to the order and courier requests into delegate callbacks. A single order, an
 * order page and the courier list become OrderList or CourierInfo records, and the address request
 * collects a QStringList. Add, cancel and batch send report only success, or success with a short
 * text. OrderInfoOperation, OrderAddressOperation and SwitchCouriersOperation replace parseFail
 * with empty bodies, so their failures are not passed on from here; the other classes keep the
 * base failure handling.
 */
#include "operations.h"

using operations_detail::dataOf;
using operations_detail::listResult;
using operations_detail::reportPage;

// ---- OrderInfoOperation ----

void OrderInfoOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                      const AnswerText &text)
{
    // The single order comes back as one OrderList record built from "data", not as a list.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant::fromValue(OrderList::infoFromDict(dataOf(envelope))));
}

void OrderInfoOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
}

// ---- OrderListOperation ----

void OrderListOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                      const AnswerText &text)
{
    // Pages like the messages: rows without "order_id" are dropped, and a "pages" of "abc" gives
    // UnknownCount, so the list pages on until an empty page.
    Q_UNUSED(text)
    reportPage<OrderList>(delegate(), dataOf(envelope));
}

// ---- OrderAddressOperation ----

void OrderAddressOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                         const AnswerText &text)
{
    Q_UNUSED(text)
    QStringList addresses;
    for (const JsonValue &element : dataOf(envelope)["list"].toArray()) {
        // Elements that are not objects are skipped rather than ending the loop, so [1,
        // {"address":"A"}] yields ["A"].
        if (!element.isObject())
            continue;
        const JsonValue address = element["address"];
        // Numbers are kept in their text form through text(); booleans, null, arrays and objects
        // are dropped.
        if (address.isString() || address.isNumber())
            addresses.append(address.text());
    }
    // No known address: the form offers none.
    if (addresses.isEmpty())
        return;
    // The list goes out with an explicit empty tag (std::nullopt).
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant(addresses), std::nullopt);
}

void OrderAddressOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
}

// ---- OffLineOperation ----

void OffLineOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                    const AnswerText &text)
{
    // The answer's body is not read; success alone is reported, with an invalid QVariant.
    Q_UNUSED(envelope)
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant());
}

// ---- SendOrderOperation ----

const QString SendOrderOperation::SuccessText = QStringLiteral("发单成功");

void SendOrderOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                      const AnswerText &text)
{
    Q_UNUSED(text)
    const bool sent = dataOf(envelope).boolReading();
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(sent ? QVariant(SuccessText) : QVariant());
}

// ---- CancleOrderOPeration ----

void CancleOrderOPeration::parseSuccess(const std::optional<JsonValue> &envelope,
                                        const AnswerText &text)
{
    // As with OffLineOperation, the body is ignored and only success is reported.
    Q_UNUSED(envelope)
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(QVariant());
}

// ---- SwitchCouriersOperation ----

void SwitchCouriersOperation::parseSuccess(const std::optional<JsonValue> &envelope,
                                           const AnswerText &text)
{
    // listResult turns a missing list into an invalid QVariant; otherwise the QList<CourierInfo>
    // is passed without a tag.
    Q_UNUSED(text)
    if (QvOperationDelegate *d = delegate())
        d->opSuccess(listResult(rowsFromArray<CourierInfo>(dataOf(envelope)["list"])));
}

void SwitchCouriersOperation::parseFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
}
