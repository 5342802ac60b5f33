#include "loginpage.h"

#include "appdelegate.h"
#include "buttons.h"
#include "kmrlayout.h"
#include "nsutil.h"
#include "operations.h"
#include "requestparams.h"
#include "screenregistry.h"
#include "toastservice.h"
#include "userdefaults.h"

const QString LoginPage::EmptyFieldsText = QStringLiteral("用户名或密码不能为空");
const QString LoginPage::LoginTitle = QStringLiteral("登录");
const QString LoginPage::FirstStartValue = QStringLiteral("111");

LoginFrames LoginPage::framesFor(const DeviceProfile &device)
{
    const qreal w = device.width();
    const qreal h = device.height();
    LoginFrames f;
    if (KmrLayout::isSmall(device)) {
        f.logo = QRectF((w - 84) / 2, 50, 84, 38);
        f.name = QRectF(30, 142, w - 60, 37);
        f.line1 = QRectF(30, 179, w - 60, 1);
        f.pwd = QRectF(30, 209, w - 60, 37);
        f.line2 = QRectF(30, 246, w - 60, 1);
        f.buttonY = 300;
        f.registerLink = QRectF(w - 65, h - 55, 50, 60);
        f.forgetLink = QRectF(15, h - 55, 80, 60);
    } else {
        f.logo = QRectF((w - 84) / 2, 70, 84, 38);
        f.name = QRectF(28, 166, w - 56, 42);
        f.line1 = QRectF(28, 208, w - 56, 1);
        f.pwd = QRectF(28, 254, w - 56, 42);
        f.line2 = QRectF(28, 296, w - 56, 1);
        f.buttonY = 350;
        f.registerLink = QRectF(w - 63, h - 53, 50, 60);
        f.forgetLink = QRectF(14, h - 53, 80, 60);
    }
    return f;
}

LoginPage::LoginPage(QObject *parent) : KmrBaseController(parent)
{
    setRole(ScreenRole::SignIn);
}

LoginPage::~LoginPage() = default;

void LoginPage::setTextName(const QString &text)
{
    if (m_textName == text)
        return;
    m_textName = text;
    emit textNameChanged();
}

void LoginPage::setTextPwd(const QString &text)
{
    if (m_textPwd == text)
        return;
    m_textPwd = text;
    emit textPwdChanged();
}

void LoginPage::viewDidLoad()
{
    if (!UserDefaults::standard().contains(UserDefaults::IsFirstStartKey))
        handleIntroView();
    layout();
    // The view's background tap calls dismissKeyboard(); the base's steps come last and leave the
    // white background as it is.
    KmrBaseController::viewDidLoad();
}

void LoginPage::viewWillAppear(bool animated)
{
    KmrBaseController::viewWillAppear(animated);
    setNavigationBarHidden(true);
}

void LoginPage::layout()
{
    setBackgroundColor(QColor(Qt::white));
    m_frames = framesFor(DeviceProfile::current());
    ActionButton *old = m_btnClick;
    m_btnClick = buttonString(LoginTitle, m_frames.buttonY, [this] { loginClick(); });
    emit framesChanged();
    if (old)
        old->deleteLater();
}

void LoginPage::handleIntroView()
{
    m_introVisible = true;
    emit introVisibleChanged();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(UserDefaults::IsFirstStartKey, JsonValue(FirstStartValue));
    defaults.sync();
}

void LoginPage::dismissIntro()
{
    if (!m_introVisible)
        return;
    m_introVisible = false;
    emit introVisibleChanged();
}

void LoginPage::dismissKeyboard()
{
    emit keyboardDismissed();
}

bool LoginPage::checkValidate()
{
    if (!m_textName.isEmpty() && !m_textPwd.isEmpty())
        return true;
    makeToast(EmptyFieldsText, 2.0);
    return false;
}

void LoginPage::loginClick()
{
    // One tap, one sign-in: a second sign-in would replace the first one's session at the service.
    if (operation() && operation()->isRunning())
        return;
    if (!checkValidate())
        return;
    setHUD(true);

    AppDelegate *app = AppDelegate::appDeg();
    // Without a stored registration id the one that arrives later is uploaded by the delegate.
    const bool tokenStored = !UserDefaults::standard().value(UserDefaults::PushTokenKey).isUndefined();
    app->setIsUpLoadToken(!tokenStored);

    const JsonObject params = RequestParams::shopLogin(
        m_textName, m_textPwd, DeviceProfile::current().requestInfo(), app->netType());
    std::shared_ptr<LoginOperation> op = makeOperation<LoginOperation>(this, params);
    setOperation(op);
    op->executeOp();
}

void LoginPage::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    if (!isCurrentAnswer())
        return;
    setHUD(false);
    // The home needs a session; an answer that left none stored signs nothing in.
    if (NSUtil::shop_Session().isEmpty()) {
        makeToast(std::nullopt);
        return;
    }
    AppDelegate *app = AppDelegate::appDeg();
    // A registration id that came while the sign-in was on its way went with neither: the sign-in had
    // none to send and the delegate no session to upload it with. It goes now. One that went with the
    // sign-in goes again: the sign-in does not say whether the service bound it.
    const JsonValue pushToken = UserDefaults::standard().value(UserDefaults::PushTokenKey);
    if (!pushToken.isUndefined() && (app->isUpLoadToken() || !pushToken.text().isEmpty()))
        app->confirmPushToken(pushToken.text());
    // The shop dictionary kept from an earlier session is not this shop's.
    app->clearShopInfo();
    // After a sign-out this shop's notices need a registration of their own.
    app->registerPushAfterSignIn();
    app->showHomePage();
}

void LoginPage::opFail(const std::optional<QString> &message)
{
    // Without text from the sign-in answer itself (no session in it, or no envelope): say so.
    if (!message && QvOperation::answering()) {
        KmrBaseController::opFail(ToastService::NothingText);
        return;
    }
    KmrBaseController::opFail(message);
}

void LoginPage::opFailForErrorCode(qint64 code)
{
    raiseReloginAlert(code);
    KmrBaseController::opFail(std::nullopt);
}

void LoginPage::registerClick()
{
    pushRegisterPage(0);
}

void LoginPage::forgetClick()
{
    pushRegisterPage(1);
}

void LoginPage::pushRegisterPage(int which)
{
    ViewController *page =
        ScreenRegistry::create(QStringLiteral("RegisterPage"), {{QStringLiteral("which"), which}});
    if (page)
        push(page, true);
}
