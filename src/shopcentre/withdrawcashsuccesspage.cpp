/*
 * Success screen after a withdrawal request, built from the shared amount page with withdrawal
 * texts.
 */
#include "withdrawcashsuccesspage.h"

WithdrawCashSuccessPage::WithdrawCashSuccessPage(QObject *parent)
    : AmountSuccessPage(QStringLiteral("余额提现"), QStringLiteral("提现申请已提交"),
                        QStringLiteral("提现金额: %1元"), parent)
{
}
