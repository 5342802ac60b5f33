#pragma once

#include "kmrbasecontroller.h"

// The send-orders tab root (tab 0).
class KmrSendOrderPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit KmrSendOrderPage(QObject *parent = nullptr);

};
