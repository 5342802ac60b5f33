#pragma once

#include "daypicker.h"
#include "kmrbasecontroller.h"
#include "recordlistmodel.h"
#include "records.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct DeviceProfile;
class VxPageViewController;

// A page hosted by the pager: told once, when the pager builds its container, of the pager and of
// the container's bounds.
class VxPageViewControllerDelegate
{
public:
    virtual ~VxPageViewControllerDelegate() = default;
    virtual void vxPageViewController(VxPageViewController *pager, const QRectF &frame) = 0;
};

// One row of the statistics table: its title, the value shown and, for an order state, the colour
// of its dot ("" for none). Section 0 holds the states, section 1 the amounts.
struct CountRow
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString dot MEMBER dot)
    Q_PROPERTY(int section MEMBER section)

public:
    QString title;
    QString detail;
    QString dot;
    int section = 0;

    QVariantMap toVariantMap() const;
    friend bool operator==(const CountRow &, const CountRow &) = default;
};
Q_DECLARE_METATYPE(CountRow)

// What both statistics pages share: the header with the total number of orders over "总单量", the
// table of the orders by state and the amounts, and a "stats.shop" request each time the page has
// come on screen (no progress indicator; only the latest request's answer is shown).
class StatsPage : public KmrBaseController, public VxPageViewControllerDelegate
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A statistics page is made by the pager's opener")
    Q_PROPERTY(QString totalCount READ totalCount NOTIFY statsChanged)
    Q_PROPERTY(RecordListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool tableShown READ tableShown NOTIFY statsChanged)

public:
    static const QString TotalHint; // "总单量"

    // The rows for the figures, or the "0" rows without any. A missing figure shows "0".
    static QList<CountRow> rowsFor(const std::optional<StatsInfo> &info);

    QString totalCount() const { return m_totalCount; }
    RecordListModel *rows() const { return m_rows; }
    bool tableShown() const { return m_tableShown; }
    VxPageViewController *pager() const;

    void vxPageViewController(VxPageViewController *pager, const QRectF &frame) override;
    void viewDidAppear(bool animated) override;

    // Fills the header and the rows from the figures (nothing: the "0" figures); shows the table.
    void initWithData(const std::optional<StatsInfo> &info);

    void opSuccess(const QVariant &result) override;
    // A session error (after the re-login alert): the "0" figures, no toast.
    void opFail(const std::optional<QString> &message) override;

signals:
    void statsChanged();

protected:
    explicit StatsPage(bool tableAtOnce, QObject *parent = nullptr);
    // Sends "stats.shop" with these parameters as the page's current request.
    void sendStats(const JsonObject &params);
    // The request each appearance sends.
    virtual void load() = 0;

private:
    QPointer<VxPageViewController> m_delegate;
    RecordListModel *m_rows = nullptr;
    QString m_totalCount = QStringLiteral("0");
    bool m_tableShown = false;
};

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
