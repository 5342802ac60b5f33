/*
 * Defines the today page: it sets its title, keeps the table hidden until the first answer, and
 * sends a request without a range on each load.
 */
#include "todaycountviewcontroller.h"

#include "requestparams.h"

TodayCountViewController::TodayCountViewController(QObject *parent) : StatsPage(false, parent)
{
    setTitle(QStringLiteral("今日统计"));
}

void TodayCountViewController::getStatsInfo()
{
    sendStats(RequestParams::statsShop(RequestParams::IdSource::Stored));
}
