#pragma once

#include "statspage.h"

#include <QtQml/qqmlregistration.h>

// "今日统计": today's figures (the request carries no range; the service answers for today). The
// table shows from the first answer on.
class TodayCountViewController : public StatsPage
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TodayCountViewController(QObject *parent = nullptr);
    void getStatsInfo();

protected:
    void load() override { getStatsInfo(); }
};
