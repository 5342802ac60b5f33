#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A wallet payment order and its text form: each field that is set as key="value" (the value as it
// is, nothing escaped), in the fixed order below, every pair but the "partner" one preceded by "&",
// then one "&key=\"value\"" pair for each extra parameter. The service builds and signs the order
// text; the client hands it to the wallet kit as it came, and the desktop wallet reads it back.
struct Order
{
    std::optional<QString> partner;            // "partner"
    std::optional<QString> seller;             // "seller_id"
    std::optional<QString> tradeNO;            // "out_trade_no"
    std::optional<QString> productName;        // "subject"
    std::optional<QString> productDescription; // "body"
    std::optional<QString> amount;             // "total_fee"
    std::optional<QString> notifyURL;          // "notify_url"
    std::optional<QString> service;            // "service"
    std::optional<QString> paymentType;        // "payment_type"
    std::optional<QString> inputCharset;       // "_input_charset"
    std::optional<QString> itBPay;             // "it_b_pay"
    std::optional<QString> showUrl;            // "show_url"
    std::optional<QString> rsaDate;            // "sign_date"
    std::optional<QString> appID;              // "app_id"
    QList<std::pair<QString, QString>> extraParams;

    QString description() const;
    // The order of a text made of key="value" pairs joined by "&" (keys of letters and "_", values
    // without a double quote); keys that are not fields become extra parameters, in their order.
    // Nothing for any other text.
    static std::optional<Order> fromText(const QString &text);
};
