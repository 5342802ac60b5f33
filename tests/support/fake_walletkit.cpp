/*
 * Records each payment and return address and keeps at most one pending completion. A parsed
 * payment result, or finishPayment(), runs that completion once and clears it; with none pending,
 * a payment result goes to the standby callback.
 */
#include "fake_walletkit.h"

void FakeWalletKit::payOrder(const QString &orderText, const QString &urlScheme, Completion completion)
{
    m_payments.append({orderText, urlScheme});
    // A second payOrder replaces an unsettled completion, which then never runs.
    m_pending = std::move(completion);
    emit paymentStarted(orderText);
}

void FakeWalletKit::processPaymentResult(const QUrl &url, Completion standbyCallback)
{
    m_paymentResults.append(url);
    const auto result = parseReturnAddress(url, AppScheme, PaymentHost);
    if (!result)
        return;
    if (m_pending) {
        // Moved out and cleared before the call, so a completion that starts a new payment keeps
        // that new pending completion.
        Completion completion = std::move(m_pending);
        m_pending = nullptr;
        completion(*result);
    } else if (standbyCallback) {
        standbyCallback(*result);
    }
}

void FakeWalletKit::processAuthResult(const QUrl &url, Completion standbyCallback)
{
    m_authResults.append(url);
    const auto result = parseReturnAddress(url, AppScheme, AuthHost);
    if (result && standbyCallback)
        standbyCallback(*result);
}

bool FakeWalletKit::finishPayment(const QString &resultStatus, const QVariantMap &extra)
{
    if (!m_pending)
        return false;
    QVariantMap result = extra;
    result.insert(QStringLiteral("resultStatus"), resultStatus);
    Completion completion = std::move(m_pending);
    m_pending = nullptr;
    completion(result);
    return true;
}
