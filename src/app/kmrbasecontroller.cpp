/*
 * Implements the shared screen behaviour. baseLoad builds the bar look and the back button, and
 * opens a reachability connection that is kept in m_reachabilityWatch until willRetire drops it.
 * The appear steps show the status and navigation bars and report the screen and its role to the
 * app delegate. The request callbacks turn a failure of the current request into a hidden HUD plus
 * a toast or a re-login alert. The HUD can only show once baseLoad has set m_hasHUD.
 */
#include "kmrbasecontroller.h"

#include "alertviewutil.h"
#include "appdelegate.h"
#include "buttons.h"
#include "kmrglobal.h"
#include "kmrlayout.h"
#include "navigationstack.h"
#include "navigator.h"
#include "reachability.h"
#include "toastservice.h"

const QString KmrBaseController::SignedInElsewhereText = QStringLiteral("您的帐号在别地方登录了,请重新登录");
const QString KmrBaseController::SessionExpiredText = QStringLiteral("登录会话过期，请重新登录");
const QString KmrBaseController::NetworkProblemText = QStringLiteral("网络连接出现问题");
const QString KmrBaseController::BackImage = QStringLiteral("ic_back.png");

KmrBaseController::KmrBaseController(QObject *parent) : ViewController(parent) {}

KmrBaseController::~KmrBaseController() = default;

void KmrBaseController::setOperation(std::shared_ptr<QvOperation> operation)
{
    m_operation = std::move(operation);
}

void KmrBaseController::setHUD(bool shown)
{
    // Before the load steps run, shown is forced to false, so setHUD(true) emits nothing and
    // setHUD(false) still clears an indicator.
    if (!m_hasHUD)
        shown = false;
    if (m_hud == shown)
        return;
    m_hud = shown;
    emit hudChanged();
}

void KmrBaseController::setBackgroundColor(const QColor &color)
{
    if (m_backgroundColor == color)
        return;
    m_backgroundColor = color;
    emit backgroundColorChanged();
}

void KmrBaseController::viewDidLoad()
{
    ViewController::viewDidLoad();
    baseLoad();
}

void KmrBaseController::baseLoad()
{
    m_hasHUD = true;
    // The sign-in screen keeps whatever background it set before calling the base's load.
    if (m_role != ScreenRole::SignIn)
        setBackgroundColor(KmrLayout::screenBackgroundColor());
    setNavBarImage();
    if (!isTabRoot())
        setNavigationLeft(BackImage, [this] { backClick(); });
    ReachabilityMonitor *monitor = ReachabilityMonitor::shared();
    // baseLoad is virtual and may run again; without this disconnect, each run would add a
    // connection and every reachability change would be handled more than once.
    disconnect(m_reachabilityWatch);
    // With this as the context object, Qt drops the connection when the screen is destroyed; the
    // lambda passes the captured monitor as the sender.
    m_reachabilityWatch = connect(monitor, &ReachabilityMonitor::reachabilityChanged, this,
                                  [this, monitor] { didChangeNetworkReachability(monitor); });
    monitor->startNotifier();
}

void KmrBaseController::willRetire()
{
    // Disconnecting before the base's retirement means a later reachability change can no longer
    // toast over a screen that is leaving.
    disconnect(m_reachabilityWatch);
    ViewController::willRetire();
}

void KmrBaseController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    AppDelegate *app = AppDelegate::appDeg();
    app->window()->setStatusBarHidden(false);
    setStatusBarStyle(1);
    setNavigationBarHidden(false);
    // The upcast selects the delegate's ScreenPresence interface; it receives the role, so it can
    // tell the singled-out screens apart.
    static_cast<ScreenPresence *>(app)->screenWillAppear(this, m_role);
}

bool KmrBaseController::isTabRoot() const
{
    return m_role == ScreenRole::SendTab || m_role == ScreenRole::OrderListTab ||
           m_role == ScreenRole::SettingsTab;
}

bool KmrBaseController::isCurrentAnswer() const
{
    const QvOperation *answering = QvOperation::answering();
    // When no request is answering, the answer counts as current. Otherwise it is pointer
    // identity: with A set and then B set, A's late failure has answering()==A while m_operation
    // is B, so it is dropped.
    return !answering || answering == m_operation.get();
}

void KmrBaseController::setNavBarImage()
{
    // The no-argument test returns false in the shown builds, so the image is the 64 variant.
    const QString image = KmrGlobal::isSystemLowIOS7() ? QStringLiteral("status_bar44.png")
                                                       : QStringLiteral("status_bar64.png");
    if (m_navigationBarImage == image)
        return;
    m_navigationBarImage = image;
    emit navigationBarLookChanged();
}

void KmrBaseController::setNavigationLeft(const QString &text, ButtonModel::Action action)
{
    BarButton *old = m_navigationLeft;
    m_navigationLeft = text.isEmpty() ? nullptr : customButton(text, std::move(action));
    // The signal goes out before the old button is released, and deleteLater defers destruction to
    // the event loop, so bindings re-reading during the emission still see a live object.
    emit navigationItemsChanged();
    if (old)
        old->deleteLater();
}

void KmrBaseController::setNavigationRight(const QString &text, ButtonModel::Action action)
{
    BarButton *old = m_navigationRight;
    m_navigationRight = text.isEmpty() ? nullptr : customButton(text, std::move(action));
    emit navigationItemsChanged();
    if (old)
        old->deleteLater();
}

BarButton *KmrBaseController::customButton(const QString &text, ButtonModel::Action action)
{
    // Parented to the screen, so the button dies with the screen at the latest.
    return new BarButton(text, std::move(action), this);
}

ActionButton *KmrBaseController::buttonString(const QString &title, qreal y, ButtonModel::Action action)
{
    return new ActionButton(title, KmrLayout::actionButtonFrame(DeviceProfile::current(), y),
                            std::move(action), this);
}

void KmrBaseController::setStatusBarStyle(int style)
{
    // Only style 1 gives a light status bar; any other value turns it off.
    AppDelegate::appDeg()->window()->setStatusBarLight(style == 1);
}

void KmrBaseController::backClick()
{
    pop(true);
}

void KmrBaseController::didChangeNetworkReachability(ReachabilityMonitor *monitor)
{
    if (!monitor)
        return;
    AppDelegate *app = AppDelegate::appDeg();
    // The net type is recorded on every change; the sign-in request sends it.
    app->setNetType(monitor->stateText());
    if (monitor->isReachable()) {
        app->setHasNet(true);
    } else {
        app->setHasNet(false);
        // Each screen still connected runs this, and each asks for its own toast.
        makeToast(NetworkProblemText);
    }
}

void KmrBaseController::opFail(const std::optional<QString> &message)
{
    // An earlier request's failure: the current one still runs, with its indicator.
    if (!isCurrentAnswer())
        return;
    setHUD(false);
    // A missing message hides the HUD without any toast.
    if (message)
        makeToast(message);
}

void KmrBaseController::opFailForErrorCode(qint64 code)
{
    // opFail is virtual, so a subclass override runs here; that is why LoginPage calls
    // KmrBaseController::opFail directly to skip its own text substitution.
    raiseReloginAlert(code);
    opFail(std::nullopt);
}

void KmrBaseController::raiseReloginAlert(qint64 code, const QString &expiredText)
{
    // Any other code does nothing; 20026 takes the caller's text, which lets KmrUIView pass its
    // own variant.
    if (code == 20027)
        AlertViewUtil::sharedManager()->sessionEnded(SignedInElsewhereText);
    else if (code == 20026)
        AlertViewUtil::sharedManager()->sessionEnded(expiredText);
}

void KmrBaseController::refershO2OTip(const std::optional<JPushInfo> &info)
{
    Q_UNUSED(info)
}

void KmrBaseController::makeToast(const std::optional<QString> &message, double seconds)
{
    ToastService::instance()->makeToast(message, seconds, ToastService::Center, this);
}

bool KmrBaseController::push(ViewController *screen, bool animated)
{
    if (!screen)
        return false;
    NavigationStack *stack = navigationController();
    if (!stack) {
        // With no stack, the new screen is retired so it is not left orphaned; the caller must not
        // use it after a false answer.
        retire(screen);
        return false;
    }
    stack->push(screen, animated);
    // The answer is read back from the stack, so a push the stack refused reports false.
    return stack->contains(screen);
}

bool KmrBaseController::pop(bool animated)
{
    NavigationStack *stack = navigationController();
    return stack && stack->pop(animated);
}
