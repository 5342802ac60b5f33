#pragma once

#include "amountsuccesspage.h"

#include <QtQml/qqmlregistration.h>

// After a top-up the service confirmed.
class RechargeSuccessController : public AmountSuccessPage
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit RechargeSuccessController(QObject *parent = nullptr);
};
