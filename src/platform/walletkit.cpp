#include "walletkit.h"

#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcWallet, "shop.platform.wallet")

namespace {
const QStringList resultKeys = {QStringLiteral("resultStatus"), QStringLiteral("memo"),
                                QStringLiteral("result")};
}

std::optional<QVariantMap> WalletKit::parseReturnAddress(const QUrl &url, const QString &scheme,
                                                         const QString &host)
{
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
    if (status.isEmpty())
        return std::nullopt;
    return result;
}

void DesktopWalletKit::payOrder(const QString &orderText, const QString &urlScheme, Completion completion)
{
    if (m_pending)
        qCInfo(lcWallet) << "a new payment replaces the pending one";
    m_pending = std::move(completion);
    m_pendingOrder = orderText;
    m_pendingScheme = urlScheme.isEmpty() ? AppScheme : urlScheme;
    emit paymentStarted(orderText);
}

void DesktopWalletKit::processPaymentResult(const QUrl &url, Completion standbyCallback)
{
    const QString scheme = m_pending ? m_pendingScheme : AppScheme;
    const auto result = parseReturnAddress(url, scheme, PaymentHost);
    if (!result) {
        qCInfo(lcWallet) << "return address not taken, host" << url.host();
        return;
    }
    if (m_pending) {
        // Take the completion out first: it runs once, and may start the next payment.
        Completion completion = std::move(m_pending);
        m_pending = nullptr;
        m_pendingOrder.clear();
        completion(*result);
    } else if (standbyCallback) {
        standbyCallback(*result);
    }
}

void DesktopWalletKit::processAuthResult(const QUrl &url, Completion standbyCallback)
{
    const auto result = parseReturnAddress(url, AppScheme, AuthHost);
    if (result && standbyCallback)
        standbyCallback(*result);
}
