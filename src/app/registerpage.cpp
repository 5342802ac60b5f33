/*
 * Runs the first step with two requests. The image request (m_imageOp, answered through the
 * one-argument opSuccess) fills m_captcha and enables the image button again. The SMS request is
 * the base's operation, tagged, and is answered through the two-argument opSuccess. Its key opens
 * RegisterSendPage with which, the phone and that key. viewDidLoad() asks for the first image at
 * once.
 */
#include "registerpage.h"

#include "buttons.h"
#include "captchapicture.h"
#include "operations.h"
#include "registersendpage.h"
#include "requestparams.h"

const QString RegisterPage::RegisterTitle = QStringLiteral("申请注册");
const QString RegisterPage::ResetTitle = QStringLiteral("设置密码");
const QString RegisterPage::EmptyFieldsText = QStringLiteral("请输入手机号码或验证码");

// The captcha picture is a child and goes with the page.
RegisterPage::RegisterPage(QObject *parent) : KmrBaseController(parent), m_captcha(new CaptchaPicture(this))
{
}

RegisterPage::~RegisterPage() = default;

void RegisterPage::setWhich(int which)
{
    if (m_which == which)
        return;
    m_which = which;
    emit whichChanged();
}

void RegisterPage::setTextPhone(const QString &text)
{
    if (m_textPhone == text)
        return;
    m_textPhone = text;
    emit fieldsChanged();
}

void RegisterPage::setTextYzm(const QString &text)
{
    if (m_textYzm == text)
        return;
    m_textYzm = text;
    emit fieldsChanged();
}

QString RegisterPage::captcha_key() const
{
    return m_captcha->key();
}

QString RegisterPage::captcha_base64() const
{
    return m_captcha->base64();
}

void RegisterPage::setYzmBtnEnabled(bool enabled)
{
    if (m_yzmBtnEnabled == enabled)
        return;
    m_yzmBtnEnabled = enabled;
    emit yzmBtnEnabledChanged();
}

void RegisterPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setTitle(m_which == 1 ? ResetTitle : RegisterTitle);
    ActionButton *old = m_clickNext;
    // Each load replaces the button; the old one is deleted only after buttonsChanged.
    m_clickNext = buttonString(QStringLiteral("下一步"), 140, [this] { nextClick(); });
    emit buttonsChanged();
    if (old)
        old->deleteLater();
    // The image button starts enabled, so the first load always asks for an image.
    yzmClick();
}

void RegisterPage::yzmClick()
{
    if (!m_yzmBtnEnabled)
        return;
    askImage();
}

void RegisterPage::askImage()
{
    // A running image request is not sent twice.
    if (m_imageOp && m_imageOp->isRunning())
        return;
    // The button refuses taps until an image answer enables it again.
    setYzmBtnEnabled(false);
    m_imageOp = makeOperation<RegisterFirstOperation>(this, RequestParams::captchaImage(60, 30));
    m_imageOp->executeOp();
}

void RegisterPage::opSuccess(const QVariant &result)
{
    // Only the latest image request's answer shows.
    if (QvOperation::answering() && QvOperation::answering() != m_imageOp.get())
        return;
    setYzmBtnEnabled(true);
    // An answer without a usable key and picture leaves no captcha: the next tap asks again.
    m_captcha->set(CaptchaPicture::read(result));
}

bool RegisterPage::checkValidate()
{
    // Only emptiness is checked, not the phone's format.
    if (!m_textPhone.isEmpty() && !m_textYzm.isEmpty())
        return true;
    makeToast(EmptyFieldsText, 2.0);
    return false;
}

void RegisterPage::nextClick()
{
    if (!checkValidate())
        return;
    // One code per tap.
    if (operation() && operation()->isRunning())
        return;
    // No image captcha is held (its request failed, is still under way or gave no key): ask for a
    // new one rather than send a request the service must refuse.
    if (captcha_key().isEmpty()) {
        // This does nothing while an image request is still running.
        askImage();
        return;
    }
    auto op = makeOperation<RegisterSecondOperation>(
        this, RequestParams::captchaSmsChecked(m_textPhone, captcha_key(), m_textYzm));
    // The tag routes the answer to the two-argument opSuccess rather than the image handler.
    op->setAnswersWithTag(true);
    // As the current operation, it is what the running check above and isCurrentAnswer() look at.
    setOperation(op);
    op->executeOp();
}

void RegisterPage::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Q_UNUSED(tag)
    if (!isCurrentAnswer())
        return;
    const JsonValue data = result.value<JsonValue>();
    // A non-object answer or a missing "captcha_key" gives an empty key.
    const QString smsKey = data.isObject() ? data["captcha_key"].text() : QString();
    if (smsKey.isEmpty()) {
        // Without a key there is only a toast; no page opens.
        makeToast(std::nullopt);
        return;
    }
    auto *next = new RegisterSendPage;
    next->setWhich(m_which);
    next->setPhoneStr(m_textPhone);
    next->setCaptchaKey(smsKey);
    next->setTitle(ResetTitle);
    push(next, true);
}

void RegisterPage::backgroundTap()
{
    emit keyboardDismissed();
}
