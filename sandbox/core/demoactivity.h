#pragma once

#include <QObject>
#include <QTimer>

class SandboxService;

// Couriers at work in a demo: every interval one order of the demo shop moves on in each step a
// courier takes (a waiting order is taken, an accepted one picked up, one under way delivered), so a
// client watching its order list sees it change. Orders waiting for a courier that has not been
// chosen yet get one on the way (as the service's advance does).
class DemoActivity : public QObject
{
    Q_OBJECT
public:
    DemoActivity(SandboxService &service, int intervalSeconds, QObject *parent = nullptr);

    // One round of moves now; answers how many orders moved.
    int step();

private:
    SandboxService &m_service;
    QTimer m_timer;
};
