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

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "shop.app.login")

const QString LoginPage::EmptyFieldsText = QStringLiteral("用户名或密码不能为空");
const QString LoginPage::LoginTitle = QStringLiteral("登录");
const QString LoginPage::FirstStartValue = QStringLiteral("111");

// The sign-in request as this screen sends it: while the answer is read the screen knows that a
// failure without text comes from an answer that stored no session (or had no envelope at all).
class SignInOperation final : public LoginOperation
{
public:
    using LoginOperation::LoginOperation;

protected:
    void parseSuccess(const std::optional<JsonValue> &envelope, const std::optional<QString> &text) override
    {
        QPointer<LoginPage> page = dynamic_cast<LoginPage *>(delegate());
        if (page)
            page->m_readingSignInAnswer = true;
        LoginOperation::parseSuccess(envelope, text);
        if (page)
            page->m_readingSignInAnswer = false;
    }
};

LoginPage::Frames LoginPage::framesFor(const DeviceProfile &device)
{
    const qreal w = device.width();
    const qreal h = device.height();
    Frames f;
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

LoginPage::LoginPage(QObject *parent) : KmrBaseController(parent) {}

LoginPage::~LoginPage() = default;

QUrl LoginPage::viewUrl() const
{
    return QUrl(QStringLiteral("qrc:/ShopApp/qml/LoginPageView.qml"));
}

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
    emit layoutChanged();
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
    if (!checkValidate())
        return;
    setHUD(true);

    AppDelegate *app = AppDelegate::appDeg();
    // Without a stored registration id the one that arrives later is uploaded by the delegate.
    const bool tokenStored = !UserDefaults::standard().value(UserDefaults::PushTokenKey).isUndefined();
    app->setIsUpLoadToken(!tokenStored);

    const JsonObject params = RequestParams::shopLogin(
        m_textName, m_textPwd, DeviceProfile::current().requestInfo(), app->netType());
    std::shared_ptr<SignInOperation> op = makeOperation<SignInOperation>(this, params);
    setOperation(op);
    op->executeOp();
}

void LoginPage::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    setHUD(false);
    // The home needs a session; an answer that left none stored signs nothing in.
    if (NSUtil::shop_Session().isEmpty()) {
        makeToast(std::nullopt);
        return;
    }
    AppDelegate *app = AppDelegate::appDeg();
    // The shop dictionary kept from an earlier session is not this shop's.
    app->clearShopInfo();
    app->showHomePage();
}

void LoginPage::opFail(const std::optional<QString> &message)
{
    if (!message && m_readingSignInAnswer) {
        // An answer that signed nothing in: say so instead of leaving the screen silent.
        KmrBaseController::opFail(ToastService::NothingText);
        return;
    }
    KmrBaseController::opFail(message);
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
    ViewController *page = ScreenRegistry::create(QStringLiteral("RegisterPage"));
    if (!page) {
        qCWarning(lcLogin) << "the registration screen is not registered";
        return;
    }
    page->setProperty("which", which);
    push(page, true);
}
