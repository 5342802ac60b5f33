#pragma once

#include "walletkit.h"

#include <QList>

// A wallet kit that records payments and return addresses. Return addresses are processed as the
// desktop kit does (the pending completion runs once); a test may also settle the pending payment
// directly with finishPayment().
class FakeWalletKit : public WalletKit
{
    Q_OBJECT
public:
    struct Payment
    {
        QString orderText;
        QString urlScheme;
    };

    using WalletKit::WalletKit;

    void payOrder(const QString &orderText, const QString &urlScheme, Completion completion) override;
    void processPaymentResult(const QUrl &url, Completion standbyCallback) override;
    void processAuthResult(const QUrl &url, Completion standbyCallback) override;

    bool hasPendingPayment() const { return bool(m_pending); }
    // Runs the pending completion with {"resultStatus": status} (plus extra members); false when none.
    bool finishPayment(const QString &resultStatus, const QVariantMap &extra = {});

    const QList<Payment> &payments() const { return m_payments; }
    const QList<QUrl> &paymentResults() const { return m_paymentResults; }
    const QList<QUrl> &authResults() const { return m_authResults; }

private:
    Completion m_pending;
    QList<Payment> m_payments;
    QList<QUrl> m_paymentResults;
    QList<QUrl> m_authResults;
};
