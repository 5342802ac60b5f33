/*
 * Builds the two statistics pages that the pager hosts. A shared base fills a header total and an
 * eight-row table model from a stats answer, and each subclass picks the request that every
 * appearance sends. Data flows from load() to sendStats and the StatsOperation, then to opSuccess
 * or opFail, and on to initWithData, which resets the rows and emits statsChanged. The history
 * page also keeps first and last day titles, which its DayPicker rewrites through the chosen
 * signal. Its range bar sends either the span from FirstDay to today or the days the titles show.
 */
#include "statspages.h"

#include "deviceprofile.h"
#include "nsutil.h"
#include "operations.h"
#include "requestparams.h"
#include "vxpageviewcontroller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStats, "shop.orders.stats")

const QString StatsPage::TotalHint = QStringLiteral("总单量");
const QString HistoryViewController::AllText = QStringLiteral("全部");
const QString HistoryViewController::QueryText = QStringLiteral("查询");
const QString HistoryViewController::FirstDay = QStringLiteral("2015-05-01");

namespace {

// The figure's text; a missing one (or one that is no number or text) shows "0".
QString figure(const JsonValue &value)
{
    const QString text = value.text();
    return text.isEmpty() ? QStringLiteral("0") : text;
}

} // namespace

QVariantMap CountRow::toVariantMap() const
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("dot"), dot},
            {QStringLiteral("section"), section}};
}

// ---- StatsPage ----

StatsPage::StatsPage(bool tableAtOnce, QObject *parent)
    : KmrBaseController(parent), m_rows(RecordListModel::of<CountRow>(this)), m_tableShown(tableAtOnce)
{
    // The table model starts with the eight "0" rows, so it has its full shape before any answer;
    // whether it is visible still depends only on tableAtOnce.
    m_rows->setRecords(rowsFor(std::nullopt));
}

QList<CountRow> StatsPage::rowsFor(const std::optional<StatsInfo> &info)
{
    // With no info, the lambda below tests info and not stats, so every figure reads "0" and the
    // default-constructed fields are never turned into text.
    const StatsInfo stats = info.value_or(StatsInfo());
    const auto value = [&info](const JsonValue &field) { return info ? figure(field) : QStringLiteral("0"); };
    const auto money = [&value](const JsonValue &field) { return QStringLiteral("￥") + value(field); };
    // The order is fixed: five state rows in section 0, each with a dot colour, then the "订单金额"
    // heading row with empty detail and dot, then two amounts in section 1. For example, a
    // total_order_amount whose text is "12.5" shows "￥12.5", and an empty one shows "￥0".
    return {
        {QStringLiteral("待取单"), value(stats.total_new_number), QStringLiteral("#00a0b0"), 0},
        {QStringLiteral("待配送"), value(stats.total_confirm_number), QStringLiteral("#f66b40"), 0},
        {QStringLiteral("配送中"), value(stats.total_delivery_number), QStringLiteral("#51af8a"), 0},
        {QStringLiteral("已送达"), value(stats.total_finish_number), QStringLiteral("#fa9a50"), 0},
        {QStringLiteral("已取消"), value(stats.total_cancel_number), QStringLiteral("#e21c40"), 0},
        {QStringLiteral("订单金额"), QString(), QString(), 1},
        {QStringLiteral("订单总金额"), money(stats.total_order_amount), QString(), 1},
        {QStringLiteral("代收金额"), money(stats.total_collect_amount), QString(), 1},
    };
}

VxPageViewController *StatsPage::pager() const
{
    // m_delegate is a QPointer, so this returns nullptr once the pager has been destroyed.
    return m_delegate;
}

void StatsPage::vxPageViewController(VxPageViewController *pager, const QRectF &frame)
{
    // Only the pager is remembered; the container frame is not used by these pages.
    Q_UNUSED(frame)
    m_delegate = pager;
}

void StatsPage::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    // Each appearance, including a return to the page, sends a fresh request through the
    // subclass's load() after the base hook has run.
    load();
}

void StatsPage::initWithData(const std::optional<StatsInfo> &info)
{
    // The header total comes from its own field, total_order_number, and is not a sum of the rows.
    m_totalCount = info ? figure(info->total_order_number) : QStringLiteral("0");
    m_rows->setRecords(rowsFor(info));
    // The table becomes visible after the first answer or failure, so the today page, built with
    // the table hidden, shows it from then on.
    m_tableShown = true;
    emit statsChanged();
}

void StatsPage::opSuccess(const QVariant &result)
{
    // An answer for which isCurrentAnswer() is false is dropped, and the figures already shown
    // stay as they are.
    if (!isCurrentAnswer())
        return;
    // The result is wrapped in an optional, so initWithData takes the path with figures even when
    // individual fields are empty.
    initWithData(qvariant_cast<StatsInfo>(result));
}

void StatsPage::opFail(const std::optional<QString> &message)
{
    if (!isCurrentAnswer())
        return;
    // The base handling of the message runs first, and only then are the "0" figures shown.
    KmrBaseController::opFail(message);
    initWithData(std::nullopt);
}

void StatsPage::sendStats(const JsonObject &params)
{
    // The operation is handed to setOperation before executeOp starts it, so the page records it
    // as current before the request runs.
    auto op = makeOperation<StatsOperation>(this, params);
    setOperation(op);
    op->executeOp();
}

// ---- TodayCountViewController ----

TodayCountViewController::TodayCountViewController(QObject *parent) : StatsPage(false, parent)
{
    // Built with tableAtOnce false, so the table stays hidden until the first answer arrives.
    setTitle(QStringLiteral("今日统计"));
}

void TodayCountViewController::getStatsInfo()
{
    // The stored id is used, and no date range is sent.
    sendStats(RequestParams::statsShop(RequestParams::IdSource::Stored));
}

// ---- HistoryViewController ----

HistoryViewController::HistoryViewController(QObject *parent)
    : StatsPage(true, parent), m_dayPicker(new DayPicker(this))
{
    setTitle(QStringLiteral("历史统计"));
    // Confirmations from the picker come back through dayChosen together with the tag that opened
    // it.
    connect(m_dayPicker, &DayPicker::chosen, this, &HistoryViewController::dayChosen);
}

int HistoryViewController::dayFontSizeFor(const DeviceProfile &device)
{
    // For example, a phone-like device with a long side of 568 gets 12, one with 667 gets 16, and
    // a device that is not phone-like always gets 16.
    return device.isPhoneLike() && device.longSide() <= 568 ? 12 : 16;
}

int HistoryViewController::dayFontSize() const
{
    return dayFontSizeFor(DeviceProfile::current());
}

void HistoryViewController::viewDidLoad()
{
    StatsPage::viewDidLoad();
    // m_startDate and m_endDate are set only here, so load() always sends today to today, whatever
    // the titles show.
    m_startDate = NSUtil::getNowDate();
    m_endDate = m_startDate;
    // The titles use the dotted form, while the dates keep getNowDate's form.
    m_startTitle = NSUtil::getNowDateFormatToPoint();
    m_endTitle = m_startTitle;
    emit rangeChanged();
}

void HistoryViewController::viewDidDisappear(bool animated)
{
    StatsPage::viewDidDisappear(animated);
    // The picker is closed so it does not stay open after the page leaves the screen.
    m_dayPicker->close();
}

void HistoryViewController::clickUp(int tag)
{
    switch (tag) {
    case 1:
    case 2: {
        // A copy is made because replace edits in place; the stored dotted title, such as
        // "2016.03.01", stays unchanged while the picker gets "2016-03-01".
        const QString text = QString(tag == 1 ? m_startTitle : m_endTitle).replace(u'.', u'-');
        // When openOn refuses, the tap ends here and nothing is logged.
        if (!m_dayPicker->openOn(text, tag))
            return;
        qCInfo(lcStats).noquote() << QStringLiteral("%1 :%2,%3")
                                         .arg(tag == 1 ? QStringLiteral("kaishi") : QStringLiteral("jieshu"),
                                              text, m_dayPicker->date().toString(Qt::ISODate));
        break;
    }
    case 3:
        // Tag 3 covers FirstDay through today and leaves the titles as they are.
        getStatsInfoFrom(FirstDay, NSUtil::getNowDate());
        break;
    case 4:
        // Tag 4 turns the dotted titles back into dashed days before sending them.
        getStatsInfoFrom(QString(m_startTitle).replace(u'.', u'-'), QString(m_endTitle).replace(u'.', u'-'));
        break;
    // Any other tag is ignored.
    default:
        break;
    }
}

void HistoryViewController::dayChosen(int tag, const QString &day)
{
    // The reverse of the conversion in clickUp: "2016-03-01" becomes "2016.03.01".
    const QString title = QString(day).replace(u'-', u'.');
    // Any tag other than 1 updates the last-day title.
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
