#pragma once

#include "fake_dialer.h"
#include "fake_keyboard.h"
#include "fake_mapkit.h"
#include "fake_messagingkit.h"
#include "fake_pushkit.h"
#include "fake_reachability.h"
#include "fake_walletkit.h"
#include "platform.h"
#include "platformapp.h"

#include <QObject>

// The whole platform as fakes, for one test. The fake reachability monitor is the shared one while
// this object lives (the shared slot forgets it when it is destroyed).
class FakePlatform : public QObject
{
    Q_OBJECT
public:
    explicit FakePlatform(QObject *parent = nullptr);

    Platform platform() const;

    FakeReachability *const reachability;
    FakePushKit *const push;
    FakeWalletKit *const wallet;
    FakeMessagingKit *const messaging;
    FakeMapManager *const map;
    FakeDialer *const dialer;
    FakeKeyboardSource *const keyboard;
    // Raises memory warnings (raiseMemoryWarning).
    PlatformApp *const application;
};
