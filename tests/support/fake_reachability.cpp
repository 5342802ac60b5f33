/*
 * startNotifier() counts starts and queues one reachabilityChanged; setState() stores the text and
 * emits directly, but only once a start has happened.
 */
#include "fake_reachability.h"

#include <QMetaObject>

FakeReachability::FakeReachability(const QString &state, QObject *parent)
    : ReachabilityMonitor(parent), m_state(state)
{
}

void FakeReachability::startNotifier()
{
    ++m_starts;
    QMetaObject::invokeMethod(this, &ReachabilityMonitor::reachabilityChanged, Qt::QueuedConnection);
}

void FakeReachability::setState(const QString &state)
{
    m_state = state;
    if (m_starts > 0)
        emit reachabilityChanged();
}
