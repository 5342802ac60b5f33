/*
 * Runs the send tab. Construction wires the platform strip, the row list and the off-line form
 * back to this page. viewDidLoad asks for the day's count, creates a location service when the
 * platform has a map, and creates the keyboard bar that it hands to the home. Each appearance asks
 * for the shop, and the shop's answer decides the mode. All four request kinds go through
 * request(), which keeps a weak pointer to the latest of each kind; opSuccess and opFail use
 * isAnswerTo so that only that latest answer acts. Position fixes are connected only between
 * viewWillAppear and viewWillDisappear.
 */
#include "kmrsendorderpage.h"

#include "appdelegate.h"
#include "homepage.h"
#include "kmrlistorderpage.h"
#include "kmrswitchcourierspage.h"
#include "locationservice.h"
#include "mapmanager.h"
#include "navigator.h"
#include "operations.h"
#include "requestparams.h"
#include "screenregistry.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSendTab, "shop.orders.send")

const QString KmrSendOrderPage::SwitchImage = QStringLiteral("switchPlat.png");
const QString KmrSendOrderPage::AddOrderImage = QStringLiteral("addOrder.png");

KmrSendOrderPage::KmrSendOrderPage(QObject *parent)
    : KmrBaseController(parent), m_platView(new SelectPlatView(this)), m_listView(new SendOrderView(this)),
      m_offLineView(new OffLineView(this))
{
    setRole(ScreenRole::SendTab);
    m_platView->setDelegate(this);
    m_listView->setDelegate(this);
    m_offLineView->setPage(this);
    // The form is given statsSum as a callback, so it can re-ask for the header count.
    m_offLineView->setShopStatu([this] { statsSum(); });
}

KmrSendOrderPage::~KmrSendOrderPage()
{
    if (m_locService)
        m_locService->stop();
}

void KmrSendOrderPage::viewDidLoad()
{
    // Both bar buttons exist before the shop answers, and the shop answer later replaces or
    // removes the left one.
    setNavigationLeft(SwitchImage, [this] { switchPlat(); });
    setNavigationRight(AddOrderImage, [this] { addInput(); });
    statsSum();
    // Without a map there is no location service, and every later m_locService check skips the
    // position work.
    if (MapManager *map = AppDelegate::appDeg()->platform().map) {
        m_locService = map->createLocationService(this);
        m_locService->setDistanceFilter(LocationService::DefaultDistanceFilter);
    }
    KmrBaseController::viewDidLoad();
    setTitle(QStringLiteral("平台发单"));
    // The keyboard is followed from now until the tab leaves the window, whichever screen is shown:
    // the home puts the bar over all of them.
    m_keyboardBar = new KeyboardBar(AppDelegate::appDeg()->platform().keyboard, this);
    emit keyboardBarChanged();
    if (HomePage *home = tabBarController())
        home->setKeyboardBar(m_keyboardBar);
}

void KmrSendOrderPage::willRetire()
{
    if (m_keyboardBar)
        m_keyboardBar->detach();
    KmrBaseController::willRetire();
}

void KmrSendOrderPage::didReceiveMemoryWarning()
{
    KmrBaseController::didReceiveMemoryWarning();
    if (!m_locService)
        return;
    // Disconnecting before deleteLater keeps fixes from reaching takeFix while the service waits
    // for deletion. Nulling the pointer makes the appearance methods skip it, and nothing but
    // viewDidLoad creates another.
    disconnect(m_fixConnection);
    m_fixConnection = {};
    m_locService->stop();
    m_locService->deleteLater();
    m_locService = nullptr;
}

void KmrSendOrderPage::viewWillAppear(bool animated)
{
    // !m_fixConnection tests whether the connection is valid, so repeated appearances never
    // connect twice.
    if (m_locService && !m_fixConnection)
        m_fixConnection =
            connect(m_locService, &LocationService::didUpdateUserLocation, this, &KmrSendOrderPage::takeFix);
    shop_info();
    KmrBaseController::viewWillAppear(animated);
}

void KmrSendOrderPage::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    // The service is started on each appearance and is not stopped on disappearance; only the fix
    // connection is dropped.
    if (m_locService)
        m_locService->start();
}

void KmrSendOrderPage::viewWillDisappear(bool animated)
{
    KmrBaseController::viewWillDisappear(animated);
    // The service runs on; its fixes are taken only while the tab is on screen.
    disconnect(m_fixConnection);
    m_fixConnection = {};
}

void KmrSendOrderPage::takeFix(double latitude, double longitude)
{
    AppDelegate *app = AppDelegate::appDeg();
    // Coordinates are stored as text through RequestParams::formatF; setLan takes the latitude.
    app->setLan(RequestParams::formatF(latitude));
    app->setLon(RequestParams::formatF(longitude));
    qCInfo(lcSendTab, "didUpdateUserLocation lat %f,long %f", latitude, longitude);
}

template <class Operation>
void KmrSendOrderPage::request(const JsonObject &params, std::weak_ptr<QvOperation> *latest)
{
    auto op = makeOperation<Operation>(this, params);
    setOperation(op);
    *latest = op;
    op->executeOp();
}

bool KmrSendOrderPage::isAnswerTo(const std::weak_ptr<QvOperation> &latest)
{
    const QvOperation *answering = QvOperation::answering();
    // Once the latest operation is gone, lock() yields null, and a non-null answering operation
    // then never matches; a null answering operation is rejected first.
    return answering && answering == latest.lock().get();
}

void KmrSendOrderPage::statsSum()
{
    request<StatsOperation>(RequestParams::statsShop(RequestParams::IdSource::Accessor), &m_statsRequest);
}

void KmrSendOrderPage::platformGet_list()
{
    request<PlatformOPeration>(RequestParams::platformGetList(RequestParams::IdSource::Accessor),
                               &m_platformRequest);
}

void KmrSendOrderPage::shop_info()
{
    request<ShopInfoOperation>(RequestParams::shopGet(RequestParams::IdSource::Accessor), &m_shopRequest);
}

void KmrSendOrderPage::SendClick()
{
    // With no platform chosen, the send defaults to the platform id "1".
    if (m_whichPlat.isEmptyValue())
        m_whichPlat = JsonValue(QStringLiteral("1"));
    // The HUD stays up until the send's success or failure clears it.
    setHUD(true);
    request<SendOrderOperation>(RequestParams::orderAddList(m_whichPlat, m_listView->orderList()),
                                &m_sendRequest);
}

void KmrSendOrderPage::whichOnePlat(const JsonValue &platformId)
{
    m_whichPlat = platformId;
}

void KmrSendOrderPage::opSuccess(const QVariant &result)
{
    // Each answer is told by the request it answers, and only the latest of each kind is applied:
    // a count asked for before a send, answering after the count asked for after it, changes nothing.
    if (isAnswerTo(m_platformRequest)) {
        const QList<PlatformInfo> platforms = qvariant_cast<QList<PlatformInfo>>(result);
        if (!platforms.isEmpty())
            m_platView->refershTip(platforms);
        else
            makeToast(QStringLiteral("请先绑定平台，再发单"), 2.0);
    } else if (isAnswerTo(m_statsRequest)) {
        const StatsInfo stats = qvariant_cast<StatsInfo>(result);
        // A missing total keeps the previous count, starting from "0".
        if (!stats.total_order_number.isEmptyValue()) {
            m_orderCount = stats.total_order_number.text();
            emit orderCountChanged();
        }
    } else if (isAnswerTo(m_shopRequest)) {
        // A result of any other type is ignored, so neither the modes nor the buttons change.
        if (result.metaType() != QMetaType::fromType<ShopInfo>())
            return;
        showModes();
        if (qvariant_cast<ShopInfo>(result).logic_type.text() == QLatin1String("city")) {
            // Forcing false makes switchPlat always land on the form. false flips to true and the
            // title becomes "线下发单", on later appearances too. With the left button removed, the
            // shop can never switch back.
            m_switchPage = false;
            switchPlat();
            setNavigationLeft(QString(), nullptr);
        } else {
            // Other shops get the platform list re-requested and the switch button restored,
            // keeping whichever mode is current.
            platformGet_list();
            setNavigationLeft(SwitchImage, [this] { switchPlat(); });
        }
    } else if (isAnswerTo(m_sendRequest)) {
        setHUD(false);
        // Only a string equal to SuccessText counts as sent. The rows are then cleared and the
        // count is asked for again.
        if (result.typeId() == QMetaType::QString && result.toString() == SendOrderOperation::SuccessText) {
            makeToast(result.toString(), 2.0);
            m_listView->clear();
            statsSum();
        } else {
            // "order.add_list" answered false: the service took none of the rows. They stay as typed.
            m_listView->interactionEnabled();
            makeToast(QStringLiteral("发单失败"), 2.0);
        }
    }
}

void KmrSendOrderPage::opFail(const std::optional<QString> &message)
{
    // A superseded request's failure says nothing; the send's failure gives the rows back.
    const bool send = isAnswerTo(m_sendRequest);
    // Failures of superseded requests end here without a toast.
    if (!send && !isAnswerTo(m_statsRequest) && !isAnswerTo(m_platformRequest) && !isAnswerTo(m_shopRequest))
        return;
    if (message)
        makeToast(message, 2.0);
    if (send) {
        setHUD(false);
        m_listView->interactionEnabled();
    }
}

void KmrSendOrderPage::showModes()
{
    // Runs once: later shop answers never reset the mode to platforms.
    if (m_modesBuilt)
        return;
    m_modesBuilt = true;
    m_switchPage = false;
    emit modeChanged();
}

void KmrSendOrderPage::switchPlat()
{
    // Before the first shop answer the switch does nothing.
    if (!m_modesBuilt)
        return;
    // From the form to the platforms, or back.
    setTitle(m_switchPage ? QStringLiteral("平台发单") : QStringLiteral("线下发单"));
    m_switchPage = !m_switchPage;
    setModeButtons();
    emit modeChanged();
}

void KmrSendOrderPage::setModeButtons()
{
    // The form mode has no add-row button.
    if (m_switchPage)
        setNavigationRight(QString(), nullptr);
    else
        setNavigationRight(AddOrderImage, [this] { addInput(); });
}

void KmrSendOrderPage::addInput()
{
    m_listView->addInput();
}

void KmrSendOrderPage::toKmrSwitchCouriersPage()
{
    // The list marks the form's courier; its choice comes back into the form. Going back without a
    // tap sends nothing, so the form keeps the courier it has.
    const NameIndex current = m_offLineView->courier().value_or(NameIndex());
    auto *couriers = qobject_cast<KmrSwitchCouriersPage *>(
        ScreenRegistry::create(QStringLiteral("KmrSwitchCouriersPage"),
                               {{QStringLiteral("courier"), QVariant::fromValue(current)}}));
    if (!couriers)
        return;
    connect(couriers, &KmrSwitchCouriersPage::courierChosen, m_offLineView,
            [form = m_offLineView](const NameIndex &courier, const QString &title) {
                // An empty id means the system's choice, stored as no courier.
                form->setCourier(courier.firstName.text().isEmpty() ? std::nullopt
                                                                    : std::optional<NameIndex>(courier));
                form->setTitle(title);
            });
    couriers->setHidesBottomBarWhenPushed(true);
    push(couriers, true);
}

void KmrSendOrderPage::refershO2OTip(const std::optional<JPushInfo> &info)
{
    AppDelegate *app = AppDelegate::appDeg();
    Navigator *window = app->window();
    // Nothing happens without a badge count, without a window, or with fewer than two tab stacks.
    if (app->badgeNumber() == 0 || !window || window->stackCount() < 2)
        return;
    // Tab index 1 gets the count. If its root is the order list, that page marks the notice, or an
    // empty one when none was given.
    window->setTabBadge(1, QString::number(app->badgeNumber()));
    const QList<ViewController *> list = window->stack(1);
    if (auto *orders = list.isEmpty() ? nullptr : qobject_cast<KmrListOrderPage *>(list.first()))
        orders->Biaoji(info.value_or(JPushInfo()));
}
