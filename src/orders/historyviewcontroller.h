#pragma once

#include "daypicker.h"
#include "statspage.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

struct DeviceProfile;

// "历史统计": the figures of a range of days. The range bar: "全部" (since 2015-05-01), the first
// and the last day (dotted titles; a tap opens the date picker on that day), "查询" (the days the
// titles show). Every appearance loads today to today, whatever the titles show.
class HistoryViewController : public StatsPage
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY rangeChanged)
    Q_PROPERTY(QString endTitle READ endTitle NOTIFY rangeChanged)
    Q_PROPERTY(DayPicker *dayPicker READ dayPicker CONSTANT)
    Q_PROPERTY(int dayFontSize READ dayFontSize CONSTANT)

public:
    static const QString AllText;   // "全部"
    static const QString QueryText; // "查询"
    static const QString FirstDay;  // "2015-05-01"

    explicit HistoryViewController(QObject *parent = nullptr);

    QString startTitle() const { return m_startTitle; }
    QString endTitle() const { return m_endTitle; }
    // The date picker of the day buttons; its tag says which day it chooses: 1 first, 2 last.
    DayPicker *dayPicker() const { return m_dayPicker; }
    // The day buttons' font: 12 on a phone whose longer side is at most 568 points, else 16.
    static int dayFontSizeFor(const DeviceProfile &device);
    int dayFontSize() const;
    QString start_date() const { return m_startDate; }
    QString end_date() const { return m_endDate; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // The range bar's taps: 1 the first day, 2 the last day (the date picker, unless one is open),
    // 3 "全部", 4 "查询".
    Q_INVOKABLE void clickUp(int tag);

    // Sends the range; both days only when both are given.
    void getStatsInfoFrom(const QString &startDate, const QString &endDate);

signals:
    void rangeChanged();

protected:
    void load() override { getStatsInfoFrom(m_startDate, m_endDate); }

private:
    // The confirmed day ("yyyy-MM-dd") becomes the title of the day the picker was opened for.
    void dayChosen(int tag, const QString &day);

    QString m_startTitle;
    QString m_endTitle;
    QString m_startDate;
    QString m_endDate;
    DayPicker *m_dayPicker;
};
