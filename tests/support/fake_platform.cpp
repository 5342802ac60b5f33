/*
 * Builds each platform fake as a child of this object and hands them out through platform() as a
 * Platform value holding the same pointers, so a test drives exactly what the code under test
 * uses.
 */
#include "fake_platform.h"

FakePlatform::FakePlatform(QObject *parent)
    : QObject(parent), reachability(new FakeReachability(ReachabilityMonitor::WiFi, this)),
      push(new FakePushKit(this)), wallet(new FakeWalletKit(this)), messaging(new FakeMessagingKit(this)),
      map(new FakeMapManager(this)), dialer(new FakeDialer(this)), keyboard(new FakeKeyboardSource(this)),
      application(new PlatformApp(this))
{
    // Registered during construction, before any code under test can ask for the shared monitor.
    ReachabilityMonitor::setShared(reachability);
}

Platform FakePlatform::platform() const
{
    Platform p;
    p.reachability = reachability;
    p.push = push;
    p.wallet = wallet;
    p.messaging = messaging;
    p.map = map;
    p.dialer = dialer;
    p.keyboard = keyboard;
    p.application = application;
    return p;
}
