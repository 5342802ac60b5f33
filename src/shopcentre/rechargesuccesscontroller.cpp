/*
 * Success screen for a top-up, built from the shared amount page with top-up texts.
 */
#include "rechargesuccesscontroller.h"

RechargeSuccessController::RechargeSuccessController(QObject *parent)
    : AmountSuccessPage(QStringLiteral("充值"), QStringLiteral("充值成功"), QStringLiteral("充值金额: %1元"),
                        parent)
{
}
