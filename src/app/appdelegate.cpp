#include "appdelegate.h"

#include "alertmodel.h"
#include "config.h"
#include "dialalertutil.h"
#include "dialer.h"
#include "homepage.h"
#include "kmrbasecontroller.h"
#include "mapmanager.h"
#include "messagealertutil.h"
#include "messagingkit.h"
#include "navigationstack.h"
#include "navigator.h"
#include "nsutil.h"
#include "operations.h"
#include "platformapp.h"
#include "pushkit.h"
#include "qvjsonutility.h"
#include "records.h"
#include "requestparams.h"
#include "screenregistry.h"
#include "toastservice.h"
#include "userdefaults.h"
#include "walletkit.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaType>

Q_LOGGING_CATEGORY(lcApp, "shop.app")

namespace {
QPointer<AppDelegate> g_current;
QPointer<AppDelegate> g_madeOnDemand;
} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent), m_window(new Navigator(this))
{
    g_current = this;
    AppState::setCurrent(this);
    // The screen in front is the window's root of whichever delegate is in place.
    Navigator::setCurrentVCProvider([]() -> ViewController * {
        return g_current && g_current->window() ? g_current->window()->rootScreen() : nullptr;
    });
}

AppDelegate::~AppDelegate()
{
    // The window goes first, while the delegate's state is still whole for its screens' teardown.
    delete m_window;
    m_window = nullptr;
    if (g_current == this)
        g_current = nullptr;
    if (AppState::current() == this)
        AppState::setCurrent(nullptr);
}

AppDelegate *AppDelegate::appDeg()
{
    if (!g_current) {
        if (g_madeOnDemand) {
            g_current = g_madeOnDemand;
            AppState::setCurrent(g_current);
        } else {
            g_madeOnDemand = new AppDelegate(QCoreApplication::instance());
        }
    }
    return g_current;
}

void AppDelegate::reset()
{
    delete g_madeOnDemand.data();
    g_current = nullptr;
}

void AppDelegate::showLoginPage()
{
    ViewController *login = ScreenRegistry::create(QStringLiteral("LoginPage"));
    if (!login)
        return;
    m_window->setSignInRoot(login);
}

HomePage *AppDelegate::showHomePage()
{
    auto *home = new HomePage;
    m_window->setRoot(home);
    return home;
}

void AppDelegate::handlerAccount(const QString &balanceId)
{
    Q_UNUSED(balanceId) // the balance screen shows the whole account, not one record
    if (m_isAccountPage && m_refDelegate) {
        m_refDelegate->refershO2OTip(std::nullopt);
        return;
    }
    if (!qobject_cast<HomePage *>(Navigator::getCurrentVC())) {
        showLoginPage();
        return;
    }
    ViewController *screen = ScreenRegistry::create(QStringLiteral("MyAccountController"));
    if (!screen)
        return;
    pushFromNotice(screen);
}

void AppDelegate::handlerMessage(const QString &messageId)
{
    if (m_isMessageCenter && m_refDelegate) {
        m_refDelegate->refershO2OTip(std::nullopt);
        return;
    }
    if (!qobject_cast<HomePage *>(Navigator::getCurrentVC())) {
        showLoginPage();
        return;
    }
    ViewController *screen = ScreenRegistry::create(QStringLiteral("MessageDetailController"),
                                                    {{QStringLiteral("message_id"), messageId}});
    if (!screen)
        return;
    pushFromNotice(screen);
}

void AppDelegate::pushFromNotice(ViewController *screen)
{
    HomePage *home = m_window->home();
    int target = -1;
    for (int i = 0; i < 3 && target < 0; ++i) {
        if (NavigationStack *stack = home->tab(i); stack && stack->depth() >= 2)
            target = i;
    }
    if (target < 0)
        target = m_isFirstPage ? 0 : m_isListPage ? 1 : 2;
    screen->setHidesBottomBarWhenPushed(true);
    if (!m_window->pushOnTab(target, screen, true))
        return;
    // The stack pushed onto may not be the one on show; bring it forward so the screen is seen.
    m_window->selectTab(target);
}

void AppDelegate::showMessageAndType(const QString &id, int type)
{
    if (type == 2)
        handlerMessage(id);
    else if (type == 1)
        handlerAccount(id);
}

void AppDelegate::setBadgeNumber(qint64 badgeNumber)
{
    if (m_badgeNumber == badgeNumber)
        return;
    m_badgeNumber = badgeNumber;
    emit badgeNumberChanged();
}

std::optional<JsonValue> AppDelegate::shopInfo()
{
    if (!m_shopInfo)
        m_shopInfo = ShopInfo::getShopInfo();
    return m_shopInfo;
}

// ---- launch ----

bool AppDelegate::didFinishLaunching(const QVariantMap &options)
{
    // 1. The map manager, kept for the life of the process; a failed start is only logged.
    if (m_platform.map && !m_platform.map->start(Config::current().mapKey))
        qCWarning(lcApp).noquote() << "manager start failed!";

    // 2. Light status bar.
    m_window->setStatusBarLight(true);

    // 3. The window is there (made with the delegate) and has no root yet.

    // 4. Launch values.
    setBadgeNumber(0);
    m_haved = false;
    m_palyHas = false;

    // 5. A notice the client was started from goes through the routing; whatever it leaves, the
    //    window ends with a root.
    const QVariantMap notice = options.value(LaunchRemoteNotificationKey).toMap();
    const QVariant pushData = notice.value(QStringLiteral("push_data"));
    if (pushData.metaType().id() == QMetaType::QString) {
        goWhichPage(QString(), true, noticeFromText(pushData));
        if (!m_window->rootScreen())
            chooseFirstScreen();
    } else {
        chooseFirstScreen();
    }

    // 6. Push registration.
    if (PushKit *push = m_platform.push) {
        push->registerForRemoteNotifications(PushKit::Badge | PushKit::Sound | PushKit::Alert);
        const Config &config = Config::current();
        push->setup(options, config.pushAppKey, config.pushChannel, config.pushProduction);
    }

    // 7. The network counts as reachable until the monitor's first report (posted through the
    //    event loop by the first screen's load, so it lands after this and wins).
    m_hasNet = true;

    // 8. In-app messages, and the platform's push callbacks, which the kit stands in for.
    if (PushKit *push = m_platform.push) {
        connect(push, &PushKit::inAppMessage, this, &AppDelegate::networkDidReceiveMessage,
                Qt::UniqueConnection);
        connect(push, &PushKit::deviceTokenReceived, this, &AppDelegate::didRegisterForRemoteNotifications,
                Qt::UniqueConnection);
        connect(push, &PushKit::registrationFailed, this,
                &AppDelegate::didFailToRegisterForRemoteNotifications, Qt::UniqueConnection);
        connect(push, &PushKit::remoteNotificationReceived, this, &AppDelegate::didReceiveRemoteNotification,
                Qt::UniqueConnection);
    }

    // 9. The messaging app.
    if (m_platform.messaging)
        m_platform.messaging->registerApp(Config::current().wxAppId);

    // 10.
    return true;
}

void AppDelegate::chooseFirstScreen()
{
    goWhichPage(std::nullopt, true, std::nullopt);
}

// ---- application hooks ----

void AppDelegate::applicationWillResignActive()
{
    m_isListPage = false;
}

void AppDelegate::applicationDidEnterBackground()
{
    m_iconBadgeNumber = 0;
    m_isListPage = false;
}

void AppDelegate::applicationWillEnterForeground()
{
    m_iconBadgeNumber = 0;
    cancelAllLocalNotifications();
}

void AppDelegate::setPlatform(const Platform &platform)
{
    disconnect(m_memoryWarnings);
    disconnect(m_dialByHand);
    m_platform = platform;
    if (platform.application)
        m_memoryWarnings = connect(platform.application, &PlatformApp::memoryWarning, this,
                                   &AppDelegate::applicationDidReceiveMemoryWarning);
    // A number that no telephone program took, or that its program failed to dial, is shown in the
    // app's alert.
    if (platform.dialer)
        m_dialByHand = connect(platform.dialer, &Dialer::dialByHand, this,
                               [](const QString &number) { DialAlertUtil::sharedManager()->showNumber(number); });
}

void AppDelegate::applicationDidReceiveMemoryWarning()
{
    m_window->didReceiveMemoryWarning();
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = m_applicationState;
    if (state == previous)
        return;
    m_applicationState = state;
    switch (state) {
    case Qt::ApplicationActive:
        if (m_inBackground) {
            m_inBackground = false;
            applicationWillEnterForeground();
        }
        applicationDidBecomeActive();
        break;
    case Qt::ApplicationInactive:
        if (previous == Qt::ApplicationActive)
            applicationWillResignActive();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        if (previous == Qt::ApplicationActive)
            applicationWillResignActive();
        if (!m_inBackground) {
            m_inBackground = true;
            applicationDidEnterBackground();
        }
        break;
    }
}

void AppDelegate::didRegisterForRemoteNotifications(const QByteArray &deviceToken)
{
    PushKit *push = m_platform.push;
    if (!push)
        return;
    push->registerDeviceToken(deviceToken);
    const std::optional<QString> id = push->registrationId();
    if (!id)
        return;
    UserDefaults::standard().setValue(UserDefaults::PushTokenKey, JsonValue(*id));
    uploadPushToken(*id);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString &error)
{
    qCWarning(lcApp).noquote() << QStringLiteral("发生错误了 %1").arg(error);
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap &userInfo, bool applicationActive)
{
    if (m_platform.push)
        m_platform.push->handleRemoteNotification(userInfo);
    notifyAndUserInfo(userInfo, applicationActive);
}

void AppDelegate::didReceiveLocalNotification(const QVariantMap &notification)
{
    if (m_platform.push)
        m_platform.push->showLocalNotification(notification);
}

bool AppDelegate::openUrl(const QUrl &url)
{
    // Only the host is written: the query carries the payment's result.
    qCInfo(lcApp).noquote() << QStringLiteral("url.host = %1").arg(url.host());
    if (url.scheme().compare(UrlScheme, Qt::CaseInsensitive) != 0 || !m_platform.wallet)
        return true;
    const QString host = url.host();
    if (host == WalletKit::PaymentHost)
        m_platform.wallet->processPaymentResult(url, {});
    else if (host == WalletKit::AuthHost)
        m_platform.wallet->processAuthResult(url, {});
    return true;
}

// ---- push registration id ----

void AppDelegate::uploadPushToken(const QString &registrationId)
{
    if (m_isUpLoadToken)
        sendPushToken(registrationId);
}

void AppDelegate::confirmPushToken(const QString &registrationId)
{
    m_pushRenewed = false;
    sendPushToken(registrationId);
}

void AppDelegate::sendPushToken(const QString &registrationId)
{
    if (NSUtil::shop_Id().size() < 3 || NSUtil::shop_Session().size() < 3)
        return;
    // The request keeps itself alive until answered; only a refused binding answers here.
    makeOperation<PushTokenOperation>(this, RequestParams::shopUploadPushToken(registrationId))->executeOp();
}

void AppDelegate::opFailForErrorCode(qint64 code)
{
    if (code != PushTokenOperation::BindRefused || m_pushRenewed || !m_platform.push)
        return;
    m_pushRenewed = true;
    // The device leaves the registration it held; the new one is bound with the signed-in session.
    m_platform.push->unregisterForRemoteNotifications();
    UserDefaults::standard().remove(UserDefaults::PushTokenKey);
    m_isUpLoadToken = true;
    m_platform.push->registerForRemoteNotifications(PushKit::Badge | PushKit::Sound | PushKit::Alert);
}

// ---- sign-out ----

void AppDelegate::signOut()
{
    endSession();
    showLoginPage();
}

void AppDelegate::endSession()
{
    UserDefaults::signOut();
    stopShopNotices();
    // The kept shop dictionary is not the next shop's.
    clearShopInfo();
}

void AppDelegate::stopShopNotices()
{
    // The shop's notices end with its session; the id named the registration that ends, so the next
    // sign-in sends none and uploads the new registration's id instead.
    if (PushKit *push = m_platform.push) {
        push->unregisterForRemoteNotifications();
        m_pushUnregistered = true;
        UserDefaults::standard().remove(UserDefaults::PushTokenKey);
    }
    // The unseen orders were this shop's.
    setBadgeNumber(0);
    m_window->setTabBadge(1, QString());
}

void AppDelegate::registerPushAfterSignIn()
{
    if (!m_pushUnregistered || !m_platform.push)
        return;
    m_pushUnregistered = false;
    m_platform.push->registerForRemoteNotifications(PushKit::Badge | PushKit::Sound | PushKit::Alert);
}

// ---- notices ----

std::optional<JPushInfo> AppDelegate::noticeFromText(const QVariant &text)
{
    const std::optional<JsonValue> value = QvJsonUtility::jsonValueFromString(text.toString());
    return JPushInfo::infoFromDict(value.value_or(JsonValue()));
}

bool AppDelegate::signedIn()
{
    return !NSUtil::shop_Session().isEmpty();
}

namespace {
// A value of a notice's user info as the service would have sent it, for its integer reading.
JsonValue jsonOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return JsonValue(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return JsonValue::fromNumberText(QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return JsonValue(value.toDouble());
    case QMetaType::QString:
        return JsonValue(value.toString());
    case QMetaType::Bool:
        return JsonValue(value.toBool());
    default:
        return JsonValue();
    }
}
} // namespace

void AppDelegate::notifyAndUserInfo(const QVariantMap &userInfo, bool applicationActive)
{
    if (!userInfo.contains(QStringLiteral("push_data")))
        return;
    const std::optional<JPushInfo> info = noticeFromText(userInfo.value(QStringLiteral("push_data")));
    const QVariantMap aps = userInfo.value(QStringLiteral("aps")).toMap();
    if (aps.contains(QStringLiteral("badge")) && signedIn()) {
        // A negative count would show as a huge number on the tab.
        setBadgeNumber(std::max<qint64>(0, jsonOf(aps.value(QStringLiteral("badge"))).intReading()));
    }
    goWhichPage(QString(), !applicationActive, info);
}

void AppDelegate::networkDidReceiveMessage(const QVariantMap &userInfo)
{
    // The count is a shop's: nothing raises it while no shop is signed in.
    if (signedIn())
        setBadgeNumber(m_badgeNumber + 1);
    if (!userInfo.contains(QStringLiteral("content")))
        return;
    goWhichPage(QString(), false, noticeFromText(userInfo.value(QStringLiteral("content"))));
}

void AppDelegate::goWhichPage(const std::optional<QString> &orderId, bool background,
                              const std::optional<JPushInfo> &info)
{
    if (!signedIn()) {
        // A sign-in screen on show stays, with a registration or password reset pushed on it and
        // what is typed there.
        if (m_window->rootKind() != Navigator::RootKind::SignIn)
            showLoginPage();
        return;
    }
    if (!orderId && m_badgeNumber == 0 && background) {
        showHomePage();
        return;
    }
    if (!info)
        return;
    routeNotice(*info, background);
}

namespace {
// The toast an order notice shows when no screen concerned is on show; nothing for other actions.
std::optional<QString> orderNoticeToast(const QString &action)
{
    if (action == QLatin1String("shop_confirm_order"))
        return QStringLiteral("您有订单已被接单");
    if (action == QLatin1String("shop_finish_order"))
        return QStringLiteral("您有订单已完成");
    if (action == QLatin1String("shop_retry_order"))
        return QStringLiteral("您有订单需要重新发单");
    return std::nullopt;
}

// A notice's title or text for the alert: nothing when the notice lacks it.
std::optional<QString> alertText(const JsonValue &value)
{
    if (value.isEmptyValue())
        return std::nullopt;
    return value.text();
}

// Only texts count as the notice's app and platform: a number or an object matches nothing.
bool oneOf(const JsonValue &value, QLatin1String first, QLatin1String second)
{
    return value.isString() && (value.toString() == first || value.toString() == second);
}
} // namespace

void AppDelegate::routeNotice(const JPushInfo &info, bool background)
{
    if (!oneOf(info.app, QLatin1String("shop"), QLatin1String("all")) ||
        !oneOf(info.platform, QLatin1String("all"), QLatin1String("ios")))
        return;
    const QString action = info.action.isString() ? info.action.toString() : QString();

    if (const std::optional<QString> toast = orderNoticeToast(action)) {
        if (m_isListPage && m_refDelegate) {
            m_refDelegate->refershO2OTip(info);
        } else if (background) {
            showHomePage();
            m_window->selectTab(1);
        } else if ((m_isSetPage || m_isFirstPage) && m_refDelegate) {
            m_refDelegate->refershO2OTip(info);
        } else {
            ToastService::instance()->makeToast(*toast, 2, ToastService::Center, Navigator::getCurrentVC());
        }
        return;
    }

    const bool balance = action == QLatin1String("shop_change_balance");
    if (!balance && action != QLatin1String("message"))
        return; // "params", "common" and anything else
    if ((balance ? m_isAccountPage : m_isMessageCenter) && m_refDelegate) {
        m_refDelegate->refershO2OTip(info);
        return;
    }
    // "data" is kept only when it is an object; ids are compared and passed by their decimal text.
    if (!info.data.isObject())
        return;
    const QString id = info.data[balance ? "balance_id" : "message_id"].text();
    if (background) {
        if (balance)
            handlerAccount(id);
        else
            handlerMessage(id);
        return;
    }
    if (balance && id == QLatin1String("0"))
        return;
    if (AlertModel *alert = MessageAlertUtil::sharedManager()->alertDialog(
            alertText(info.content), alertText(info.title), id, balance ? 1 : 2))
        alert->show();
}

void AppDelegate::screenWillAppear(KmrBaseController *screen, ScreenRole role)
{
    setRefDelegate(screen);
    setIsListPage(role == ScreenRole::OrderListTab);
    setIsFirstPage(role == ScreenRole::SendTab);
    setIsSetPage(role == ScreenRole::SettingsTab);
    setIsMessageCenter(role == ScreenRole::MessageCentre);
    setIsAccountPage(role == ScreenRole::Balance);
}
