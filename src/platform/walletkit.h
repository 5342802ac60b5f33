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

// How the desktop wallet answers a payment (the [wallet] mode setting):
//   approve         pays through the wallet's far end, then returns "9000"
//   approve_unpaid  returns "9000" without paying (the service never reports the payment finished)
//   cancel "6001", fail "4000", processing "8000": returns that status without paying
//   no_return       never returns (the shop left the wallet some other way)
enum class WalletMode
{
    Approve,
    ApproveUnpaid,
    Cancel,
    Fail,
    Processing,
    NoReturn
};
// The mode of a setting's text, or nothing for an unknown one.
std::optional<WalletMode> walletModeFromText(const QString &text);

// The desktop wallet. payOrder() reads the order text ("key=\"value\"" pairs joined by "&"; it needs
// "out_trade_no" and "total_fee"; an unreadable order fails with "4000"), keeps the completion for that
// payment number (a new payment replaces the pending one) and settles the payment as its mode says:
// in approve mode it posts {"order": <order text>, "wallet_sign": <the order text's signature with
// the wallet's key>} to the wallet's far end (the gateway URL), which pays it; without a key it may
// use (see WalletKey) it fails with "4000". It always returns later, never inside payOrder(), and
// only through the app's URL scheme: it opens "<scheme>://safepay/?resultStatus=..&memo=..&out_trade_no=.."
// with the opener (QDesktopServices::openUrl by default), which reaches the application as a real
// return address does. processPaymentResult() completes the pending payment once, and only for a
// return address of its payment number; others are ignored.
class DesktopWalletKit : public WalletKit
{
    Q_OBJECT
public:
    struct Options
    {
        WalletMode mode = WalletMode::Approve;
        QUrl gateway;    // the wallet's far end, e.g. http://127.0.0.1:8790/wallet/pay
        QString keyFile; // the wallet's key file; empty: WalletKey::defaultPath()
    };
    using Opener = std::function<bool(const QUrl &url)>;

    explicit DesktopWalletKit(QObject *parent = nullptr);
    explicit DesktopWalletKit(Options options, QObject *parent = nullptr);
    ~DesktopWalletKit() override;

    void payOrder(const QString &orderText, const QString &urlScheme, Completion completion) override;
    void processPaymentResult(const QUrl &url, Completion standbyCallback) override;
    void processAuthResult(const QUrl &url, Completion standbyCallback) override;

    void setMode(WalletMode mode) { m_options.mode = mode; }
    WalletMode mode() const { return m_options.mode; }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    bool hasPendingPayment() const { return bool(m_pending); }
    QString pendingOrderText() const { return m_pendingOrder; }
    QString pendingPaySn() const { return m_pendingPaySn; }

private:
    void settle(quint64 payment, const QString &orderText);
    void returnToApp(quint64 payment, const QString &status, const QString &memo);

    Options m_options;
    Opener m_opener;
    class QNetworkAccessManager *m_network = nullptr;
    Completion m_pending;
    quint64 m_paymentNumber = 0;
    QString m_pendingOrder;
    QString m_pendingScheme;
    QString m_pendingPaySn;
};

// Takes the app's return addresses opened inside this process (QDesktopServices::openUrl with the
// app's scheme) and hands them to the application, as the platform does with a return address.
// While it lives it is the scheme's handler.
class ReturnAddressHandler : public QObject
{
    Q_OBJECT
public:
    explicit ReturnAddressHandler(std::function<void(const QUrl &url)> handler, QObject *parent = nullptr);
    ~ReturnAddressHandler() override;

public slots:
    void openUrl(const QUrl &url);

private:
    std::function<void(const QUrl &url)> m_handler;
};
