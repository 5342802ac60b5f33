/*
 * Collects the shop-details step of registration. It carries the captcha key, the SMS code and the
 * passwords from the page before, takes five text fields from the view and the shop type from
 * ShopTypePage through passValue. It sends all of these as "shop.add", with the city and
 * coordinates stored on the application delegate. The location service is made in viewDidLoad,
 * connected in viewWillAppear, started in viewDidAppear and disconnected in viewWillDisappear.
 * Each fix stores the coordinates and starts a reverse geocode whose city is stored too. Success
 * pushes the final page.
 */
#include "registerthiredpage.h"

#include "appdelegate.h"
#include "buttons.h"
#include "geocodesearch.h"
#include "locationservice.h"
#include "mapmanager.h"
#include "operations.h"
#include "registerfouthpage.h"
#include "requestparams.h"
#include "shoptypepage.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRegister, "shop.app.register")

namespace {
// The first failed check's toast, in the order they run.
std::optional<QString> firstMissing(const QList<std::pair<const QString *, const char *>> &checks)
{
    for (const auto &[text, toast] : checks) {
        if (text->isEmpty())
            return QString::fromUtf8(toast);
    }
    return std::nullopt;
}
} // namespace

RegisterThiredPage::RegisterThiredPage(QObject *parent) : KmrBaseController(parent) {}

RegisterThiredPage::~RegisterThiredPage() = default;

void RegisterThiredPage::setFields(const QString &name, const QString &contact, const QString &phone,
                                   const QString &address, const QString &orderSum)
{
    m_shopName = name;
    m_shopContact = contact;
    m_shopPhone = phone;
    m_shopAddress = address;
    m_orderSum = orderSum;
    emit fieldsChanged();
}

void RegisterThiredPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    // Without a map manager there is no location service, and each later use checks m_locService
    // first.
    if (MapManager *map = AppDelegate::appDeg()->platform().map) {
        m_locService = map->createLocationService(this);
        m_locService->setDistanceFilter(20);
    }
    // Same swap as on the page before: the old button is deleted only after the new one is
    // published.
    ActionButton *old = m_sumbit;
    m_sumbit = buttonString(QStringLiteral("下一步"), 300, [this] { clickNext(); });
    emit buttonsChanged();
    if (old)
        old->deleteLater();
}

void RegisterThiredPage::viewWillAppear(bool animated)
{
    // The handle check stops a second appearance without a disappearance in between from
    // connecting twice and handling each fix twice.
    if (m_locService && !m_locationWatch) {
        m_locationWatch = connect(m_locService, &LocationService::didUpdateUserLocation, this,
                                  &RegisterThiredPage::didUpdateUserLocation);
    }
    KmrBaseController::viewWillAppear(animated);
}

void RegisterThiredPage::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    if (m_locService)
        m_locService->start();
}

void RegisterThiredPage::viewWillDisappear(bool animated)
{
    KmrBaseController::viewWillDisappear(animated);
    // Clearing the handle lets the check in viewWillAppear connect again on the next appearance.
    disconnect(m_locationWatch);
    m_locationWatch = {};
}

void RegisterThiredPage::didUpdateUserLocation(double latitude, double longitude)
{
    AppDelegate *app = AppDelegate::appDeg();
    // The coordinates are stored as formatted strings on the delegate, where clickNext reads them
    // back.
    app->setLan(RequestParams::formatF(latitude));
    app->setLon(RequestParams::formatF(longitude));
    qCDebug(lcRegister, "didUpdateUserLocation lat %f,long %f", latitude, longitude);

    MapManager *map = app->platform().map;
    if (!map)
        return;
    // A new search replaces the one before, with its pending result.
    delete m_geocodesearch.data();
    m_geocodesearch = map->createGeoCodeSearch(this);
    connect(m_geocodesearch, &GeoCodeSearch::onGetReverseGeoCodeResult, this,
            &RegisterThiredPage::onGetReverseGeoCodeResult);
    // The return value only reports whether the request went out; the city arrives later through
    // onGetReverseGeoCodeResult.
    if (m_geocodesearch->reverseGeoCode(latitude, longitude))
        qCDebug(lcRegister) << "反geo检索发送成功";
    else
        qCDebug(lcRegister) << "反geo检索发送失败";
}

void RegisterThiredPage::onGetReverseGeoCodeResult(int code, const QString &address, const QString &city)
{
    Q_UNUSED(address)
    if (code == GeoCodeSearch::NoError)
        AppDelegate::appDeg()->setCity(city);
}

void RegisterThiredPage::selectShopType()
{
    auto *types = new ShopTypePage;
    types->setTitle(QStringLiteral("商家类型"));
    types->setDelegate(this);
    push(types, true);
}

void RegisterThiredPage::passValue(const QString &title, const QString &key)
{
    // Holding a key is what clickNext checks to know a type was chosen.
    m_value = key;
    // The title "X" is shown as "  X".
    m_label = QStringLiteral("  ") + title;
    emit typeChanged();
}

void RegisterThiredPage::clickNext()
{
    const std::optional<QString> missing = firstMissing({{&m_shopName, "请输入店铺名称"},
                                                         {&m_shopContact, "请输入店铺联系人"},
                                                         {&m_shopPhone, "请输入联系方式"},
                                                         {&m_shopAddress, "请输入店铺地址"},
                                                         {&m_orderSum, "请输入日均单量"}});
    if (missing) {
        makeToast(missing, 2.0);
        return;
    }
    // The type is checked only after all five text fields.
    if (!m_value) {
        makeToast(QStringLiteral("请选择商家平台"), 2.0);
        return;
    }
    // A tap while the request runs is ignored.
    if (operation() && operation()->isRunning())
        return;
    // The HUD stays up until opSuccess hides it.
    setHUD(true);
    const AppDelegate *app = AppDelegate::appDeg();
    RequestParams::ShopAddFields fields;
    fields.captcha_key = m_captchaKey;
    fields.captcha_content = m_captchaContent;
    fields.shop_name = m_shopName;
    fields.shop_phone = m_shopPhone;
    fields.new_password = m_password;
    fields.repeat_password = m_repeatPassword;
    fields.shop_operator_name = m_shopContact;
    fields.address = m_shopAddress;
    // Before any fix or geocode these are empty strings in the request.
    fields.city = app->city().value_or(QString());
    fields.latitude = app->lan().value_or(QString());
    fields.longitude = app->lon().value_or(QString());
    fields.day_total = m_orderSum;
    fields.type = m_value;
    auto op = makeOperation<RegisterEndOperation>(this, RequestParams::shopAdd(fields));
    setOperation(op);
    op->executeOp();
}

void RegisterThiredPage::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    if (!isCurrentAnswer())
        return;
    setHUD(false);
    auto *last = new RegisterFouthPage;
    // The final page keeps its default which, unlike the reset road, which sets 1.
    last->setTitle(QStringLiteral("注册完成"));
    push(last, true);
}

void RegisterThiredPage::backgroundTap()
{
    emit keyboardDismissed();
}
