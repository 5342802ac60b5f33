/*
 * Runs the order list's three tabs, each a PagedList fed by its own OrderListOperation requests
 * through the loadPage signal wired to exeNet. An answer goes to the group whose latest request is
 * answering. It is checked against that group's states and applied as a page or as a failure. Tab
 * taps, refreshes and push notices all end in pullDown on the current group, which asks for page
 * 1. Row taps find the order's current row by order_id and open the detail, cancel or add-on
 * screen on the hosting page. The re-send tap sends a reassign request.
 */
#include "orderlistview.h"

#include "appdelegate.h"
#include "kmrlistorderpage.h"
#include "operations.h"
#include "orderinfopage.h"
#include "orderstates.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "requestparams.h"
#include "screenregistry.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOrderList, "shop.orders.list")

const QString OrderListView::EmptyText = QStringLiteral("暂无订单");
const QString OrderListView::DotImage = QStringLiteral("ic_bbgx_red");
const QStringList OrderListView::TabTitles = {QStringLiteral("待处理"), QStringLiteral("已完成"),
                                              QStringLiteral("已取消")};

OrderListView::OrderListView(KmrListOrderPage *page) : KmrUIView(page), m_listPage(page)
{
    // Tabs 0 to 2 match TabTitles and OrderStates::ListGroups. The lambda copies tab, so each
    // group loads only its own states.
    for (int tab = 0; tab < 3; ++tab) {
        // A pull-down keeps the rows on show until page 1 comes; an empty page 1 empties the group.
        auto *list =
            new PagedList(OrderListCell::makeModel(), EmptyText, PagedList::EmptyFirstPage::ClearsRows, this);
        connect(list, &PagedList::loadPage, this, [this, tab](int pageNo) { exeNet(tab, pageNo); });
        m_groups.append(list);
    }
}

OrderListView::~OrderListView() = default;

QString OrderListView::statu() const
{
    // m_currentTab only takes values that passed switchPage's 0–2 check, so the index stays in
    // range.
    return OrderStates::ListGroups[m_currentTab].toString();
}

void OrderListView::btnClick(int tag)
{
    // Out-of-range tags are ignored, so neither the tab nor the dots change.
    if (tag < 0 || tag > 2)
        return;
    switchPage(tag);
    setDot(tag, false);
}

void OrderListView::switchPage(int tab)
{
    if (tab < 0 || tab > 2)
        return;
    // Tab 0 clears the application's pending flag and tab 1 its finished flag; tab 2 has no flag.
    group(tab)->hideEmpty();
    if (tab == 0)
        AppDelegate::appDeg()->setPalyHas(false);
    else if (tab == 1)
        AppDelegate::appDeg()->setHaved(false);
    // The signal fires only on a real change, but the reload below always runs, so tapping the
    // current tab reloads it.
    if (m_currentTab != tab) {
        m_currentTab = tab;
        emit currentTabChanged();
    }
    setupRefresh();
}

void OrderListView::setupRefresh()
{
    if (m_currentTab == 0)
        AppDelegate::appDeg()->setPalyHas(false);
    // The pull-down leads to loadPage(1) and so to exeNet for the current group.
    currentList()->pullDown();
}

void OrderListView::exeNet(int tab, int page)
{
    auto op = makeOperation<OrderListOperation>(
        this, RequestParams::orderGetList(OrderStates::ListGroups[tab].toString(), page));
    // The operation is marked as the group's latest before it is sent. answeringGroup uses this
    // mark to tell which group an answer belongs to, and an earlier request of the same group is
    // then superseded.
    group(tab)->setLatest(op);
    op->executeOp();
}

int OrderListView::answeringGroup() const
{
    // Returns the first group in tab order whose latest request is answering.
    for (int tab = 0; tab < m_groups.size(); ++tab) {
        if (m_groups.at(tab)->isAnswering())
            return tab;
    }
    return -1;
}

void OrderListView::opSuccess(const QVariant &list, qint64 total, qint64 pages)
{
    Q_UNUSED(total)
    const int tab = answeringGroup();
    if (tab < 0)
        return; // an earlier request of some group: superseded
    const QList<OrderList> orders = qvariant_cast<QList<OrderList>>(list);
    // Rows of states outside the group (the first row tells) are not this group's page.
    if (!orders.isEmpty() && !OrderStates::ListGroups[tab].contains(orders.first().order_status.text())) {
        qCWarning(lcOrderList) << "a page of another state group was dropped";
        group(tab)->applyFailure();
        return;
    }
    group(tab)->applyPage(list, pages);
}

void OrderListView::opFail(const std::optional<QString> &message)
{
    Q_UNUSED(message)
    // A failed load only ends the refresher; a failed re-send says nothing.
    const int tab = answeringGroup();
    // A failure with no answering group, such as a re-send, changes no group.
    if (tab >= 0)
        group(tab)->applyFailure();
}

void OrderListView::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Q_UNUSED(result)
    if (tag)
        makeToast(tag, 2.0);
}

void OrderListView::rowClick(int tab, int row, const QString &orderId)
{
    PagedList *list = group(tab);
    // An unknown tab gives a null list and row -1, so nothing opens.
    row = list ? OrderListCell::rowOf(list->model(), row, orderId) : -1;
    if (row < 0)
        return;
    const OrderList order = list->model()->at<OrderList>(row);
    auto *info = new OrderInfoPage;
    info->setOrderInfo(order);
    pushFromList(info, true);
}

void OrderListView::clickCancle(int tab, int row, const QString &orderId)
{
    if (PagedList *list = group(tab))
        OrderListCell::clickCancle(list->model(), row, orderId, this);
}

void OrderListView::clickBtn(int tab, int row, const QString &orderId)
{
    // The add-on order is offered in the pending group only.
    if (tab == 0 && m_currentTab == 0)
        OrderListCell::clickBtn(leftData()->model(), row, orderId, this);
}

void OrderListView::reTryBtn(int tab, int row, const QString &orderId)
{
    if (PagedList *list = group(tab))
        OrderListCell::reTryBtn(list->model(), row, orderId, this);
}

void OrderListView::choseCancle(int row, const OrderList &order)
{
    // The cancel screen gets the order_id and the row; it keeps the tab bar on show.
    ViewController *cancel = ScreenRegistry::create(
        QStringLiteral("CancelOrderController"),
        {{QStringLiteral("order_id"), order.order_id.text()}, {QStringLiteral("index"), row}});
    pushFromList(cancel, false);
}

void OrderListView::choseZhui(int row, const OrderList &order)
{
    // Offered in the pending group only, for an order still among its rows.
    if (m_currentTab != 0)
        return;
    // The row is found again in the pending group, since the delegate's row may no longer hold
    // this order.
    row = OrderListCell::rowOf(leftData()->model(), row, order.order_id.text());
    if (row < 0)
        return;
    ViewController *addOn = ScreenRegistry::create(
        QStringLiteral("AddOrderPage"),
        {{QStringLiteral("title"), QStringLiteral("追加订单")},
         {QStringLiteral("order"), QVariant::fromValue(leftData()->model()->at<OrderList>(row))}});
    pushFromList(addOn, true);
}

void OrderListView::reTry(int row, const OrderList &order)
{
    Q_UNUSED(row)
    auto op = makeOperation<ReAssignOperation>(
        this, RequestParams::shopReassign(RequestParams::IdSource::Accessor, order.order_id));
    op->executeOp();
}

void OrderListView::pushFromList(ViewController *screen, bool hideTabBar)
{
    if (!screen)
        return;
    // Once the hosting page is gone, the screen is deleted here instead of being pushed.
    if (!m_listPage) {
        delete screen;
        return;
    }
    if (hideTabBar)
        screen->setHidesBottomBarWhenPushed(true);
    m_listPage->push(screen, true);
}

bool OrderListView::stringAction(const QString &action, int group)
{
    // Any other group number answers false.
    if (group == 1)
        return action == QLatin1String("shop_confirm_order") || action == QLatin1String("shop_retry_order");
    if (group == 2)
        return action == QLatin1String("shop_finish_order");
    return false;
}

void OrderListView::refershO2OHeadTip(const JPushInfo &info)
{
    AppDelegate *app = AppDelegate::appDeg();
    const bool hasAction = !info.action.isEmptyValue();
    const QString action = info.action.text();
    // The pending branch comes first. Example: a finish notice while the pending flag is set only
    // marks the pending tab. A notice without an action never reloads; it can only set a dot.
    if (stringAction(action, 1) || app->palyHas()) {
        if (m_currentTab != 0)
            setDot(0, true);
        else if (hasAction && app->palyHas() && app->isListPage())
            setupRefresh();
    } else if (stringAction(action, 2) || app->haved()) {
        if (m_currentTab != 1)
            setDot(1, true);
        else if (hasAction && app->haved() && app->isListPage())
            setupRefresh();
    }
}

void OrderListView::setDot(int tab, bool on)
{
    // Any non-zero tab binds the finished dot, but tabs above 1 return before anything is written;
    // the signal fires only on a change.
    bool &dot = tab == 0 ? m_pendingDot : m_finishedDot;
    if (tab > 1 || dot == on)
        return;
    dot = on;
    emit dotsChanged();
}
