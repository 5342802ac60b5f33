/*
 * Runs the order-list tab root. viewDidLoad builds the list view and the search button. Each
 * appearance clears the app badge count and the tab badge, then re-runs the list's refresh setup.
 * Disappearing clears the two app flags that Biaoji can set. refershO2OTip and Biaoji come from
 * OrderNoticeMarker, so other tabs can route notices here; Biaoji turns the notice action into an
 * app flag, then hands the notice to the list view.
 */
#include "kmrlistorderpage.h"

#include "appdelegate.h"
#include "navigationstack.h"
#include "orderlistview.h"
#include "screenregistry.h"

const QString KmrListOrderPage::SearchImage = QStringLiteral("sousuo.png");

KmrListOrderPage::KmrListOrderPage(QObject *parent) : KmrBaseController(parent)
{
    setRole(ScreenRole::OrderListTab);
}

KmrListOrderPage::~KmrListOrderPage() = default;

void KmrListOrderPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setTitle(QStringLiteral("订单列表"));
    m_listView = new OrderListView(this);
    emit listViewChanged();
    setNavigationRight(SearchImage, [this] { searchBtnClick(); });
}

void KmrListOrderPage::viewWillAppear(bool animated)
{
    // Called with no notice before the base appearance, so the badge is cleared on every
    // appearance even when no notice came.
    refershO2OTip(std::nullopt);
    KmrBaseController::viewWillAppear(animated);
    clearBadge();
    if (m_listView)
        m_listView->setupRefresh();
}

void KmrListOrderPage::viewWillDisappear(bool animated)
{
    KmrBaseController::viewWillDisappear(animated);
    AppDelegate::appDeg()->setPalyHas(false);
    AppDelegate::appDeg()->setHaved(false);
}

void KmrListOrderPage::searchBtnClick()
{
    ViewController *search = ScreenRegistry::create(QStringLiteral("OrderSearchController"));
    if (!search)
        return;
    search->setHidesBottomBarWhenPushed(true);
    push(search, true);
}

void KmrListOrderPage::refershO2OTip(const std::optional<JPushInfo> &info)
{
    clearBadge();
    // A notice is marked only when a list view exists and the action is non-empty. Before
    // viewDidLoad, m_listView is null, so notices are dropped.
    if (info && m_listView && !info->action.isEmptyValue())
        Biaoji(*info);
}

void KmrListOrderPage::Biaoji(const JPushInfo &info)
{
    AppDelegate *app = AppDelegate::appDeg();
    const QString action = info.action.text();
    // Confirm and retry both set setPalyHas, and finish sets setHaved. Other actions set no flag
    // but still reach the list view.
    if (action == QLatin1String("shop_confirm_order"))
        app->setPalyHas(true);
    else if (action == QLatin1String("shop_finish_order"))
        app->setHaved(true);
    else if (action == QLatin1String("shop_retry_order"))
        app->setPalyHas(true);
    if (m_listView)
        m_listView->refershO2OHeadTip(info);
}

void KmrListOrderPage::clearBadge()
{
    AppDelegate::appDeg()->setBadgeNumber(0);
    // Without a navigation controller only the app badge count is reset.
    if (NavigationStack *stack = navigationController())
        stack->setBadgeValue(QString());
}
