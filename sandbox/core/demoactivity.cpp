/*
 * Moves the demo shop's orders one courier step per round, on a timer or through direct calls.
 * Each round advances the oldest order in each state and logs how many moved.
 */
#include "demoactivity.h"

#include "demodata.h"
#include "sandboxdb.h"
#include "sandboxservice.h"

#include <QSqlQuery>

DemoActivity::DemoActivity(SandboxService &service, int intervalSeconds, QObject *parent)
    : QObject(parent), m_service(service)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    // A zero or negative interval leaves the timer stopped, so rounds happen only through step().
    if (intervalSeconds > 0)
        m_timer.start(intervalSeconds * 1000);
}

int DemoActivity::step()
{
    int moved = 0;
    // The last step first, so that one order moves at most once a round.
    for (const char *state : {"30", "20", "10"}) {
        // Oldest by creation time, with ties broken by id.
        const QVariant id = m_service.db().scalar(
            QStringLiteral(
                "SELECT id FROM orders WHERE shop_id = ? AND order_status = ? ORDER BY create_time, id"
                " LIMIT 1"),
            {qint64(DemoData::DemoShopId), QString::fromLatin1(state)});
        if (!id.isValid() || id.isNull())
            continue;
        // A move counts when advance's result converts to false.
        if (!OrderMethods::advance(m_service, id.toLongLong(), QString()))
            ++moved;
    }
    if (moved > 0)
        m_service.log(QStringLiteral("demo: %1 orders moved on").arg(moved));
    return moved;
}
