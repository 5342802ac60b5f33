#pragma once

#include "kmrbasecontroller.h"

// The order-list tab root (tab 1).
class KmrListOrderPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit KmrListOrderPage(QObject *parent = nullptr);

};
