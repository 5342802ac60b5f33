/*
 * Shows the orders that match a SearchInfo, page by page. PagedList owns the row model and the
 * paging: pullDown and pullUp make it emit loadPage with a page number, and getOrderListFrom sends
 * that page's request and marks it as the list's latest. The answers come back through opSuccess
 * and opFail, which hand them to the list. Row taps go to the OrderListCell helpers with this
 * controller as the delegate. The chose callbacks open other screens by name from the screen
 * registry, and the cancel screen's callBack removes the cancelled row.
 */
#include "searchresultcontroller.h"

#include "kmrlayout.h"
#include "operations.h"
#include "orderinfopage.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "requestparams.h"
#include "screenregistry.h"

const QString SearchResultController::Title = QStringLiteral("搜索结果");
const QString SearchResultController::EmptyText = QStringLiteral("暂无订单");

SearchResultController::SearchResultController(QObject *parent)
    : KmrBaseController(parent), m_results(new PagedList(OrderListCell::makeModel(), EmptyText,
                                                         PagedList::EmptyFirstPage::KeepsRows, this))
{
    // Every page the list asks for is requested through getOrderListFrom.
    connect(m_results, &PagedList::loadPage, this, &SearchResultController::getOrderListFrom);
}

SearchResultController::~SearchResultController() = default;

void SearchResultController::viewDidLoad()
{
    setNavigationLeft(BackImage, [this] { click(0); });
    setTitle(Title);
    setBackgroundColor(QColor(230, 230, 230));
}

void SearchResultController::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    // The base's appearance steps run first. Page 1 is then fetched on every appearance, so the
    // rows reflect what the screens pushed from here have changed.
    headerRereshing();
}

void SearchResultController::headerRereshing()
{
    m_results->pullDown();
}

void SearchResultController::footerRereshing()
{
    m_results->pullUp();
}

void SearchResultController::getOrderListFrom(int page)
{
    auto op = makeOperation<OrderListOperation>(this, RequestParams::orderSearch(m_searchInfo, page));
    // Marked as the list's latest, so only this request's answer is applied to the rows.
    m_results->setLatest(op);
    // It also becomes the controller's current request.
    setOperation(op);
    op->executeOp();
}

void SearchResultController::click(int tag)
{
    if (tag == 0)
        pop(true);
}

void SearchResultController::rowClick(int tab, int row, const QString &orderId)
{
    Q_UNUSED(tab)
    row = OrderListCell::rowOf(m_results->model(), row, orderId);
    if (row < 0)
        return;
    auto *info = new OrderInfoPage;
    info->setOrderInfo(m_results->model()->at<OrderList>(row));
    pushFromList(info, true);
}

void SearchResultController::clickCancle(int tab, int row, const QString &orderId)
{
    Q_UNUSED(tab)
    OrderListCell::clickCancle(m_results->model(), row, orderId, this);
}

void SearchResultController::clickBtn(int tab, int row, const QString &orderId)
{
    Q_UNUSED(tab)
    OrderListCell::clickBtn(m_results->model(), row, orderId, this);
}

void SearchResultController::reTryBtn(int tab, int row, const QString &orderId)
{
    Q_UNUSED(tab)
    OrderListCell::reTryBtn(m_results->model(), row, orderId, this);
}

void SearchResultController::choseCancle(int row, const OrderList &order)
{
    ViewController *cancel =
        ScreenRegistry::create(QStringLiteral("CancelOrderController"),
                               {{QStringLiteral("order_id"), order.order_id.text()},
                                {QStringLiteral("index"), row},
                                {QStringLiteral("delegate"), QVariant::fromValue<QObject *>(this)}});
    // The cancel screen keeps the tab bar. The index and order_id passed here come back through
    // callBack once the order is cancelled.
    pushFromList(cancel, false);
}

void SearchResultController::choseZhui(int row, const OrderList &order)
{
    // For a waiting or accepted order still among the results, as the results hold it now.
    row = OrderListCell::rowOf(m_results->model(), row, order.order_id.text());
    if (row < 0)
        return;
    // The state is read from the row the list holds now, not from the order passed in.
    const OrderList current = m_results->model()->at<OrderList>(row);
    const QString state = current.order_status.text();
    if (state != QLatin1String("10") && state != QLatin1String("20"))
        return;
    ViewController *addOn = ScreenRegistry::create(QStringLiteral("AddOrderPage"),
                                                   {{QStringLiteral("order"), QVariant::fromValue(current)}});
    pushFromList(addOn, true);
}

void SearchResultController::reTry(int row, const OrderList &order)
{
    Q_UNUSED(row)
    // Not the current request: the list's own requests go on.
    auto op = makeOperation<ReAssignOperation>(
        this, RequestParams::shopReassign(RequestParams::IdSource::Stored, order.order_id));
    // It is neither set as the current operation nor as the list's latest.
    op->executeOp();
}

void SearchResultController::callBack(int index, const QString &orderId)
{
    const int row = OrderListCell::rowOf(m_results->model(), index, orderId);
    // A negative row means the order has already left the list, so nothing is removed.
    if (row >= 0)
        m_results->model()->removeAt(row);
}

void SearchResultController::opSuccess(const QVariant &list, qint64 total, qint64 pages)
{
    Q_UNUSED(total)
    m_results->applyPage(list, pages);
}

void SearchResultController::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Q_UNUSED(result)
    if (tag)
        makeToast(tag, 2.0);
}

void SearchResultController::opFail(const std::optional<QString> &message)
{
    // Only the list's requests forward failures (the re-send drops its own).
    if (!m_results->isAnswering())
        return;
    // The base's failure handling comes first; then the list ends its refreshers.
    KmrBaseController::opFail(message);
    m_results->applyFailure();
}

void SearchResultController::pushFromList(ViewController *screen, bool hideTabBar)
{
    // The registry may give null, and a null screen is ignored.
    if (!screen)
        return;
    if (hideTabBar)
        screen->setHidesBottomBarWhenPushed(true);
    push(screen, true);
}
