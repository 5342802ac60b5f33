#pragma once

#include "kmrbasecontroller.h"

// The settings tab root (tab 2).
class KmrSettingPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit KmrSettingPage(QObject *parent = nullptr);

};
