/*
 * Drives the captcha overlay. showAlert presents it over a root screen and asks for a captcha
 * picture. sureBtn checks the typed code and phone, then sends the SMS-code request with the
 * picture's key, and that request's tagged answer takes the overlay down. Picture answers come
 * through the untagged opSuccess, which ignores answers from other operations; the delegate is
 * only reached on cancel.
 */
#include "alertviewpage.h"

#include "captchapicture.h"
#include "operations.h"
#include "cancletimer.h"
#include "requestparams.h"

const QString AlertViewPage::CodeTip = QStringLiteral("请输入验证码");
const QString AlertViewPage::PhoneTip = QStringLiteral("请输入手机号码");

AlertViewPage::AlertViewPage(QObject *parent) : KmrBaseController(parent), m_captcha(new CaptchaPicture(this))
{
}

AlertViewPage::~AlertViewPage() = default;

void AlertViewPage::setPhoneNum(const QString &phone)
{
    if (m_phoneNum == phone)
        return;
    m_phoneNum = phone;
    emit phoneNumChanged();
}

void AlertViewPage::setTextFiled(const QString &text)
{
    if (m_textFiled == text)
        return;
    m_textFiled = text;
    emit textFiledChanged();
}

QString AlertViewPage::captcha_key() const
{
    return m_captcha->key();
}

QString AlertViewPage::captcha_base64() const
{
    return m_captcha->base64();
}

void AlertViewPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    // The dimming layer behind the panel is the parent's; the overlay itself is clear.
    setBackgroundColor(QColor(Qt::transparent));
}

void AlertViewPage::showAlert(ViewController *root)
{
    if (!root)
        return;
    root->presentChild(this);
    askImage();
}

void AlertViewPage::askImage()
{
    // A picture request still running is left to finish, so repeated calls never start several at
    // once.
    if (m_imageOp && m_imageOp->isRunning())
        return;
    m_imageOp = makeOperation<RegisterFirstOperation>(this, RequestParams::captchaImage(80, 40));
    m_imageOp->executeOp();
}

void AlertViewPage::takeDown()
{
    if (ViewController *root = parentScreen())
        root->dismissChild(this);
}

bool AlertViewPage::checkValidate(const QString &text, const QString &tip)
{
    if (!text.isEmpty())
        return true;
    makeToast(tip, 3.0);
    return false;
}

void AlertViewPage::sureBtn()
{
    // The code text is checked first, so when both fields are empty only the code tip is shown.
    if (!checkValidate(m_textFiled, CodeTip) || !checkValidate(m_phoneNum, PhoneTip))
        return;
    if (operation() && operation()->isRunning())
        return;
    // Without an image captcha (its request failed or gave no key) a new one is asked for instead.
    if (captcha_key().isEmpty()) {
        askImage();
        return;
    }
    auto op = makeOperation<RegisterSecondOperation>(
        this, RequestParams::captchaSms(m_phoneNum, captcha_key(), m_textFiled));
    op->setAnswersWithTag(true);
    setOperation(op);
    op->executeOp();
}

void AlertViewPage::cnacleBtn()
{
    // A delegate of another type, or one already destroyed (the QPointer is then null), is
    // skipped, and the overlay goes all the same.
    if (auto *delegate = dynamic_cast<CancleTimer *>(m_delegate.data()))
        delegate->cancle();
    takeDown();
}

void AlertViewPage::opSuccess(const QVariant &result)
{
    // Only the picture request's answer sets the picture; an answer from any other operation, such
    // as the SMS request, is ignored, while no answering operation at all lets it through.
    if (QvOperation::answering() && QvOperation::answering() != m_imageOp.get())
        return;
    m_captcha->set(CaptchaPicture::read(result));
}

void AlertViewPage::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Q_UNUSED(result)
    Q_UNUSED(tag)
    if (!isCurrentAnswer())
        return;
    takeDown();
}
