#include "appdelegate.h"

#include "homepage.h"
#include "kmrbasecontroller.h"
#include "navigationstack.h"
#include "navigator.h"
#include "nsutil.h"
#include "records.h"
#include "screenregistry.h"

#include <QCoreApplication>
#include <QLoggingCategory>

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
    NSUtil::setCurrentVCProvider([]() -> QObject * {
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
    if (!login) {
        qCWarning(lcApp) << "the sign-in screen is not registered";
        return;
    }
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
    if (!qobject_cast<HomePage *>(NSUtil::getCurrentVC())) {
        showLoginPage();
        return;
    }
    ViewController *screen = ScreenRegistry::create(QStringLiteral("MyAccountController"));
    if (!screen) {
        qCWarning(lcApp) << "the balance screen is not registered";
        return;
    }
    pushFromNotice(screen);
}

void AppDelegate::handlerMessage(const QString &messageId)
{
    if (m_isMessageCenter && m_refDelegate) {
        m_refDelegate->refershO2OTip(std::nullopt);
        return;
    }
    if (!qobject_cast<HomePage *>(NSUtil::getCurrentVC())) {
        showLoginPage();
        return;
    }
    ViewController *screen = ScreenRegistry::create(QStringLiteral("MessageDetailController"));
    if (!screen) {
        qCWarning(lcApp) << "the message detail screen is not registered";
        return;
    }
    screen->setProperty("message_id", messageId);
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
