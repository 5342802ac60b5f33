/*
 * Plays the wallet app on the desktop. payOrder() records one pending payment under a rising
 * number and, by mode, either posts the signed order to the gateway (settle) or schedules a return
 * at once; returnToApp() later opens the app's own return address, which reaches
 * processPaymentResult(), where the trade number must match the pending one. The payment number,
 * pending scheme and trade number are shared by these steps, and a newer payOrder() makes every
 * earlier scheduled return drop out.
 */
#include "walletkit.h"

#include "qvjsonutility.h"
#include "walletkey.h"
#include "walletorder.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcWallet, "shop.platform.wallet")

namespace {
// Only these query items are copied into a result dictionary; any other item is dropped.
const QStringList resultKeys = {QStringLiteral("resultStatus"), QStringLiteral("memo"),
                                QStringLiteral("result"), QStringLiteral("out_trade_no")};
const QString TradeNoKey = QStringLiteral("out_trade_no");

struct ModeName
{
    WalletMode mode;
    const char *name;
};
// Matched by walletModeFromText after trimming and lowering, so " Approve " gives Approve.
constexpr ModeName modeNames[] = {
    {WalletMode::Approve, "approve"},       {WalletMode::ApproveUnpaid, "approve_unpaid"},
    {WalletMode::Cancel, "cancel"},         {WalletMode::Fail, "fail"},
    {WalletMode::Processing, "processing"}, {WalletMode::NoReturn, "no_return"},
};
} // namespace

std::optional<WalletMode> walletModeFromText(const QString &text)
{
    const QString name = text.trimmed().toLower();
    for (const ModeName &entry : modeNames) {
        if (name == QLatin1String(entry.name))
            return entry.mode;
    }
    return std::nullopt;
}

std::optional<QVariantMap> WalletKit::parseReturnAddress(const QUrl &url, const QString &scheme,
                                                         const QString &host)
{
    // Scheme and host compare without regard to case; an invalid URL or any other scheme or host
    // gives nothing.
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0 ||
        url.host().compare(host, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QUrlQuery query(url);
    QVariantMap result;
    for (const QString &key : resultKeys) {
        if (query.hasQueryItem(key))
            result.insert(key, query.queryItemValue(key, QUrl::FullyDecoded));
    }
    const QString status = result.value(QStringLiteral("resultStatus")).toString();
    // An address without resultStatus, or with an empty one, is no result.
    if (status.isEmpty())
        return std::nullopt;
    return result;
}

DesktopWalletKit::DesktopWalletKit(QObject *parent) : DesktopWalletKit(Options(), parent) {}

DesktopWalletKit::DesktopWalletKit(Options options, QObject *parent)
    : WalletKit(parent), m_options(std::move(options)),
      m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

DesktopWalletKit::~DesktopWalletKit() = default;

void DesktopWalletKit::payOrder(const QString &orderText, const QString &urlScheme, Completion completion)
{
    if (m_pending)
        qCInfo(lcWallet) << "a new payment replaces the pending one";
    // paySn is the order's trade number; the order counts as readable only with a non-empty trade
    // number and a non-empty amount.
    const std::optional<Order> order = Order::fromText(orderText);
    const QString paySn = order ? order->tradeNO.value_or(QString()) : QString();
    const bool readable = !paySn.isEmpty() && !order->amount.value_or(QString()).isEmpty();
    // The pending state is replaced before any return is scheduled, so an earlier payment's late
    // return, which carries an older number, cannot complete this one.
    m_pending = std::move(completion);
    m_pendingOrder = orderText;
    m_pendingScheme = urlScheme.isEmpty() ? AppScheme : urlScheme;
    m_pendingPaySn = paySn;
    // Each call takes the next number (the third payment gets 3); the deferred return compares it
    // with m_paymentNumber.
    const quint64 payment = ++m_paymentNumber;
    emit paymentStarted(orderText);
    if (!readable) {
        returnToApp(payment, QStringLiteral("4000"), QStringLiteral("订单信息有误"));
        return;
    }
    switch (m_options.mode) {
    case WalletMode::Approve:
        settle(payment, orderText);
        break;
    case WalletMode::ApproveUnpaid:
        returnToApp(payment, QStringLiteral("9000"), QString());
        break;
    case WalletMode::Cancel:
        returnToApp(payment, QStringLiteral("6001"), QStringLiteral("用户中途取消"));
        break;
    case WalletMode::Fail:
        returnToApp(payment, QStringLiteral("4000"), QStringLiteral("订单支付失败"));
        break;
    case WalletMode::Processing:
        returnToApp(payment, QStringLiteral("8000"), QStringLiteral("正在处理中"));
        break;
    // No return is scheduled; the completion stays pending until another payment replaces it.
    case WalletMode::NoReturn:
        break;
    }
}

void DesktopWalletKit::settle(quint64 payment, const QString &orderText)
{
    // Without a gateway the payment fails before the key file is touched.
    if (!m_options.gateway.isValid()) {
        returnToApp(payment, QStringLiteral("4000"), QStringLiteral("钱包服务不可用"));
        return;
    }
    QString keyError;
    const QString keyFile = m_options.keyFile.isEmpty() ? WalletKey::defaultPath() : m_options.keyFile;
    // The first approved payment may create the key file.
    const std::optional<QByteArray> key = WalletKey::loadOrCreate(keyFile, &keyError);
    if (!key) {
        qCWarning(lcWallet).noquote() << "the wallet has no key:" << keyError;
        returnToApp(payment, QStringLiteral("4000"), QStringLiteral("钱包服务不可用"));
        return;
    }
    // Made on first use and owned by this object, so it lives as long as the kit.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_options.gateway);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A transfer that makes no progress for ten seconds is aborted and ends in the failure branch
    // below.
    request.setTransferTimeout(10000);
    // A payment is posted once: a fresh connection, so that Qt has no reason to send it again.
    request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    const QString body = QvJsonUtility::jsonValueFromObject(
                             JsonValue(JsonObject{{QStringLiteral("order"), JsonValue(orderText)},
                                                  {QStringLiteral("wallet_sign"),
                                                   JsonValue(WalletKey::sign(*key, orderText))}}))
                             .value_or(QString());
    QNetworkReply *reply = m_network->post(request, body.toUtf8());
    // The payment number travels with the reply, so a reply arriving after a newer payOrder()
    // reaches returnToApp(), which drops it.
    connect(reply, &QNetworkReply::finished, this, [this, reply, payment] {
        reply->deleteLater();
        const std::optional<JsonValue> answer = QvJsonUtility::jsonValueFromUtf8(reply->readAll());
        const QString status = answer ? (*answer)["resultStatus"].text() : QString();
        // Only a network success whose JSON body has resultStatus "9000" counts as paid; an
        // unreadable body or any other status fails with "4000".
        if (reply->error() == QNetworkReply::NoError && status == u"9000") {
            returnToApp(payment, status, QString());
        } else {
            qCInfo(lcWallet) << "the wallet did not pay:" << reply->errorString();
            returnToApp(payment, QStringLiteral("4000"), QStringLiteral("订单支付失败"));
        }
    });
}

void DesktopWalletKit::returnToApp(quint64 payment, const QString &status, const QString &memo)
{
    // Later, as the wallet app would: never inside the call that started the payment.
    QTimer::singleShot(0, this, [this, payment, status, memo] {
        if (payment != m_paymentNumber)
            return; // replaced by a newer payment, which returns for itself
        QUrl url;
        url.setScheme(m_pendingScheme);
        url.setHost(PaymentHost);
        url.setPath(QStringLiteral("/"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("resultStatus"),
                           QString::fromLatin1(QUrl::toPercentEncoding(status)));
        query.addQueryItem(QStringLiteral("memo"), QString::fromLatin1(QUrl::toPercentEncoding(memo)));
        query.addQueryItem(TradeNoKey, QString::fromLatin1(QUrl::toPercentEncoding(m_pendingPaySn)));
        url.setQuery(query);
        // A missing opener, or one that returns false, only logs; the completion stays pending.
        if (!m_opener || !m_opener(url))
            qCWarning(lcWallet) << "the return address could not be opened";
    });
}

void DesktopWalletKit::processPaymentResult(const QUrl &url, Completion standbyCallback)
{
    // While a payment is pending only its own scheme is taken; otherwise the app's.
    const QString scheme = m_pending ? m_pendingScheme : AppScheme;
    const auto result = parseReturnAddress(url, scheme, PaymentHost);
    if (!result) {
        qCInfo(lcWallet) << "return address not taken, host" << url.host();
        return;
    }
    if (m_pending) {
        // Only the pending payment's own return completes it.
        if (!result->contains(TradeNoKey) || result->value(TradeNoKey).toString() != m_pendingPaySn) {
            qCInfo(lcWallet) << "return address of another payment ignored";
            return;
        }
        // Take the completion out first: it runs once, and may start the next payment.
        Completion completion = std::move(m_pending);
        // A moved-from std::function is left in an unspecified state; setting it empty is what
        // makes hasPendingPayment() false.
        m_pending = nullptr;
        m_pendingOrder.clear();
        m_pendingPaySn.clear();
        // Called after the state is cleared, so a payOrder() from inside the completion is kept as
        // the new pending payment.
        completion(*result);
    } else if (standbyCallback) {
        standbyCallback(*result);
    }
}

void DesktopWalletKit::processAuthResult(const QUrl &url, Completion standbyCallback)
{
    // Authorisation addresses use the app's scheme and the authorisation host and touch no pending
    // state.
    const auto result = parseReturnAddress(url, AppScheme, AuthHost);
    if (result && standbyCallback)
        standbyCallback(*result);
}

ReturnAddressHandler::ReturnAddressHandler(std::function<void(const QUrl &url)> handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // While this object lives, QDesktopServices::openUrl with the app's scheme calls its openUrl
    // slot by name instead of the desktop; the destructor gives the scheme back.
    QDesktopServices::setUrlHandler(WalletKit::AppScheme, this, "openUrl");
}

ReturnAddressHandler::~ReturnAddressHandler()
{
    QDesktopServices::unsetUrlHandler(WalletKit::AppScheme);
}

void ReturnAddressHandler::openUrl(const QUrl &url)
{
    // Without a handler the address is dropped.
    if (m_handler)
        m_handler(url);
}
