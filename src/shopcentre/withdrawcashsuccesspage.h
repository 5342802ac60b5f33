#pragma once

#include "amountsuccesspage.h"

#include <QtQml/qqmlregistration.h>

// After a withdrawal request was filed.
class WithdrawCashSuccessPage : public AmountSuccessPage
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit WithdrawCashSuccessPage(QObject *parent = nullptr);
};
