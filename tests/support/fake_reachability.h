#pragma once

#include "reachability.h"

// A reachability monitor whose state a test sets. Like the real one, startNotifier() posts the
// current state through the event loop; after the first start every setState() reports at once.
class FakeReachability : public ReachabilityMonitor
{
    Q_OBJECT
public:
    explicit FakeReachability(const QString &state = WiFi, QObject *parent = nullptr);

    void startNotifier() override;
    QString stateText() const override { return m_state; }

    // Sets the state and, once notifying, reports it.
    void setState(const QString &state);

    int startCount() const { return m_starts; }

private:
    QString m_state;
    int m_starts = 0;
};
