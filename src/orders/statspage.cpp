/*
 * Fills a statistics page's header total and its table from a StatsInfo. Each appearance calls the
 * subclass's load(), which sends through sendStats as the current request. opSuccess and opFail
 * drop any answer that is not current, then pass the figures, or none on a failure, to
 * initWithData. rowsFor always builds the same eight rows, and the model holds the zero rows
 * before any answer.
 */
#include "statspage.h"

#include "operations.h"
#include "vxpageviewcontroller.h"

const QString StatsPage::TotalHint = QStringLiteral("总单量");

namespace {

// The figure's text; a missing one (or one that is no number or text) shows "0".
QString figure(const JsonValue &value)
{
    const QString text = value.text();
    // An empty text becomes "0".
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

StatsPage::StatsPage(bool tableAtOnce, QObject *parent)
    : KmrBaseController(parent), m_rows(RecordListModel::of<CountRow>(this)), m_tableShown(tableAtOnce)
{
    m_rows->setRecords(rowsFor(std::nullopt));
}

QList<CountRow> StatsPage::rowsFor(const std::optional<StatsInfo> &info)
{
    const StatsInfo stats = info.value_or(StatsInfo());
    // Without info every value is "0", whatever the default StatsInfo holds; money adds the sign,
    // giving "￥0".
    const auto value = [&info](const JsonValue &field) { return info ? figure(field) : QStringLiteral("0"); };
    const auto money = [&value](const JsonValue &field) { return QStringLiteral("￥") + value(field); };
    // Five state rows with dot colours in section 0, then section 1: a heading row with no value
    // or dot, and the two amounts.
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
    // The QPointer gives null once the pager is destroyed.
    return m_delegate;
}

void StatsPage::vxPageViewController(VxPageViewController *pager, const QRectF &frame)
{
    Q_UNUSED(frame)
    m_delegate = pager;
}

void StatsPage::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    // The base's appearance steps run first, then a fresh request goes out on every appearance.
    load();
}

void StatsPage::initWithData(const std::optional<StatsInfo> &info)
{
    m_totalCount = info ? figure(info->total_order_number) : QStringLiteral("0");
    m_rows->setRecords(rowsFor(info));
    // The table is shown after any answer, a failed one included.
    m_tableShown = true;
    emit statsChanged();
}

void StatsPage::opSuccess(const QVariant &result)
{
    // An answer to a request that is no longer current is dropped.
    if (!isCurrentAnswer())
        return;
    // qvariant_cast gives a default StatsInfo for a result of another type, whose empty figures
    // then show "0".
    initWithData(qvariant_cast<StatsInfo>(result));
}

void StatsPage::opFail(const std::optional<QString> &message)
{
    if (!isCurrentAnswer())
        return;
    KmrBaseController::opFail(message);
    // After the base's handling, the figures go back to zero.
    initWithData(std::nullopt);
}

void StatsPage::sendStats(const JsonObject &params)
{
    auto op = makeOperation<StatsOperation>(this, params);
    setOperation(op);
    op->executeOp();
}
