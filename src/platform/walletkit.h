#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// The wallet payment kit.
//
// payOrder() starts a payment with the order text that the service built and signed and the URL
// scheme through which the wallet returns; the kit keeps the completion. The wallet returns with
// "comkelmorashopo2o://safepay/?resultStatus=9000&memo=...&result=..." (each value
// percent-encoded); the application hands that address to processPaymentResult(), which calls the
// pending completion once with the result dictionary ("resultStatus", "memo", "result").
// An address of another scheme or host, or one without a "resultStatus", is ignored. With no
// payment pending the standby callback (if any) gets the result instead; without one nothing
// happens. processAuthResult() does the same for "platformapi" addresses (no authorisation is ever
// started, so only the standby callback can receive it).
class WalletKit : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QVariantMap &resultDic)>;

    static inline const QString AppScheme = QStringLiteral("comkelmorashopo2o");
    static inline const QString PaymentHost = QStringLiteral("safepay");
    static inline const QString AuthHost = QStringLiteral("platformapi");

    using QObject::QObject;

    virtual void payOrder(const QString &orderText, const QString &urlScheme, Completion completion) = 0;
    virtual void processPaymentResult(const QUrl &url, Completion standbyCallback) = 0;
    virtual void processAuthResult(const QUrl &url, Completion standbyCallback) = 0;

    // The result dictionary of a return address, or nothing when the address is not one of
    // scheme://host with a "resultStatus" in its query.
    static std::optional<QVariantMap> parseReturnAddress(const QUrl &url, const QString &scheme,
                                                         const QString &host);

signals:
    void paymentStarted(const QString &orderText);
};

// The desktop kit: payOrder() records the pending payment and emits paymentStarted(); the desktop
// wallet settles it and returns through the app's URL scheme.
class DesktopWalletKit : public WalletKit
{
    Q_OBJECT
public:
    using WalletKit::WalletKit;

    void payOrder(const QString &orderText, const QString &urlScheme, Completion completion) override;
    void processPaymentResult(const QUrl &url, Completion standbyCallback) override;
    void processAuthResult(const QUrl &url, Completion standbyCallback) override;

    bool hasPendingPayment() const { return bool(m_pending); }
    QString pendingOrderText() const { return m_pendingOrder; }

private:
    Completion m_pending;
    QString m_pendingOrder;
    QString m_pendingScheme;
};
