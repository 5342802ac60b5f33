/*
 * Drives the history stats screen: range-bar taps arrive through clickUp, the picker's confirmed
 * day comes back through dayChosen into the dotted titles, and every query becomes a sendStats
 * request built from dashed days. viewDidLoad must run before load(), because it sets m_startDate
 * and m_endDate, which load() sends. Only the picker ever changes the titles; the stored dates
 * stay today. Titles hold dots while requests and the picker use dashes, so each crossing swaps
 * '.' and '-'.
 */
#include "historyviewcontroller.h"

#include "deviceprofile.h"
#include "nsutil.h"
#include "requestparams.h"

#include <QDate>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStats, "shop.orders.stats")

const QString HistoryViewController::AllText = QStringLiteral("全部");
const QString HistoryViewController::QueryText = QStringLiteral("查询");
const QString HistoryViewController::FirstDay = QStringLiteral("2015-05-01");

HistoryViewController::HistoryViewController(QObject *parent)
    : StatsPage(true, parent), m_dayPicker(new DayPicker(this))
{
    setTitle(QStringLiteral("历史统计"));
    connect(m_dayPicker, &DayPicker::chosen, this, &HistoryViewController::dayChosen);
}

int HistoryViewController::dayFontSizeFor(const DeviceProfile &device)
{
    // The 568 limit is inclusive. A phone-like device with a long side of 568 gets 12, one with
    // 667 gets 16, and a device that is not phone-like gets 16 at any size.
    return device.isPhoneLike() && device.longSide() <= 568 ? 12 : 16;
}

int HistoryViewController::dayFontSize() const
{
    return dayFontSizeFor(DeviceProfile::current());
}

void HistoryViewController::viewDidLoad()
{
    StatsPage::viewDidLoad();
    m_startDate = NSUtil::getNowDate();
    m_endDate = m_startDate;
    m_startTitle = NSUtil::getNowDateFormatToPoint();
    m_endTitle = m_startTitle;
    emit rangeChanged();
}

void HistoryViewController::viewDidDisappear(bool animated)
{
    StatsPage::viewDidDisappear(animated);
    m_dayPicker->close();
}

void HistoryViewController::clickUp(int tag)
{
    switch (tag) {
    case 1:
    case 2: {
        // The title is copied before replace, because QString::replace edits in place and would
        // otherwise turn the title itself into dashed form. For example, "2016.03.09" opens the
        // picker on "2016-03-09".
        const QString text = QString(tag == 1 ? m_startTitle : m_endTitle).replace(u'.', u'-');
        // If the picker refuses to open, the tap ends without the log line.
        if (!m_dayPicker->openOn(text, tag))
            return;
        qCInfo(lcStats).noquote() << QStringLiteral("%1 :%2,%3")
                                         .arg(tag == 1 ? QStringLiteral("kaishi") : QStringLiteral("jieshu"),
                                              text, m_dayPicker->date().toString(Qt::ISODate));
        break;
    }
    case 3:
        // Sends FirstDay to today and leaves both titles as they are.
        getStatsInfoFrom(FirstDay, NSUtil::getNowDate());
        break;
    case 4:
        // Sends the titles as shown, with dashes restored. m_startDate and m_endDate are
        // untouched, so a later load() still sends today to today.
        getStatsInfoFrom(QString(m_startTitle).replace(u'.', u'-'), QString(m_endTitle).replace(u'.', u'-'));
        break;
    default:
        break;
    }
}

void HistoryViewController::dayChosen(int tag, const QString &day)
{
    const QString title = QString(day).replace(u'-', u'.');
    // Any tag other than 1 sets the last day's title.
    if (tag == 1)
        m_startTitle = title;
    else
        m_endTitle = title;
    emit rangeChanged();
}

void HistoryViewController::getStatsInfoFrom(const QString &startDate, const QString &endDate)
{
    sendStats(RequestParams::statsShopHistory(startDate, endDate));
}
