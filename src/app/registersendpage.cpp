/*
 * Drives the step where the user enters the SMS code and a new password twice, shared by
 * registration and password reset, with m_which choosing the road (1 is the reset). The setters
 * store values and emit only on a real change, and the view reads them through the properties.
 * yamClick blocks the re-send button, shows the captcha overlay and starts a one-second timer;
 * timerAction counts m_sum up to Ticks and then frees the button, and cancle jumps straight to
 * that end. clickNext checks the three fields, then either pushes the shop-details page with them
 * or sends the reset request, whose success pushes the final page.
 */
#include "registersendpage.h"

#include "alertviewpage.h"
#include "buttons.h"
#include "operations.h"
#include "registerfouthpage.h"
#include "registerthiredpage.h"
#include "requestparams.h"

const QString RegisterSendPage::EmptyFieldsText = QStringLiteral("请输入验证码或密码");
const QColor RegisterSendPage::ActiveColor = QColor(255, 118, 40);
const QColor RegisterSendPage::BlockedColor = QColor(Qt::gray);

// The colour starts as ActiveColor to match m_yzBtnEnabled, which starts true.
RegisterSendPage::RegisterSendPage(QObject *parent) : KmrBaseController(parent), m_yzBtnColor(ActiveColor)
{
    // Whole seconds: a coarse timer (the default) may tick up to 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &RegisterSendPage::timerAction);
}

RegisterSendPage::~RegisterSendPage() = default;

void RegisterSendPage::setWhich(int which)
{
    // Writing back an equal value emits nothing, so bindings that write the same text do not
    // re-evaluate.
    if (m_which == which)
        return;
    m_which = which;
    emit argumentsChanged();
}

void RegisterSendPage::setPhoneStr(const QString &phone)
{
    if (m_phoneStr == phone)
        return;
    m_phoneStr = phone;
    emit argumentsChanged();
}

void RegisterSendPage::setCaptchaKey(const QString &key)
{
    if (m_captchaKey == key)
        return;
    m_captchaKey = key;
    emit argumentsChanged();
}

QString RegisterSendPage::phoneLabel() const
{
    // An empty phone gives an empty label rather than the sentence with no number.
    return m_phoneStr.isEmpty() ? QString() : QStringLiteral("验证码已发到你的手机%1").arg(m_phoneStr);
}

void RegisterSendPage::setYamText(const QString &text)
{
    if (m_yamText == text)
        return;
    m_yamText = text;
    emit fieldsChanged();
}

void RegisterSendPage::setMimaText(const QString &text)
{
    if (m_mimaText == text)
        return;
    m_mimaText = text;
    emit fieldsChanged();
}

void RegisterSendPage::setMimaText2(const QString &text)
{
    if (m_mimaText2 == text)
        return;
    m_mimaText2 = text;
    emit fieldsChanged();
}

void RegisterSendPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    // The old button is released only after buttonsChanged, so bindings move to the new button
    // before the old one is deleted.
    ActionButton *old = m_nextBtn;
    m_nextBtn = buttonString(m_which == 1 ? QStringLiteral("完成") : QStringLiteral("下一步"), 232,
                             [this] { clickNext(); });
    emit buttonsChanged();
    if (old)
        old->deleteLater();
    // The count is reset and announced so the view starts from zero on each load.
    m_sum = 0;
    emit countdownChanged();
}

void RegisterSendPage::setCountdown(bool enabled, const QColor &color, int sum)
{
    // One signal covers all three values, and it is skipped when none of them changes.
    if (m_yzBtnEnabled == enabled && m_yzBtnColor == color && m_sum == sum)
        return;
    m_yzBtnEnabled = enabled;
    m_yzBtnColor = color;
    m_sum = sum;
    emit countdownChanged();
}

void RegisterSendPage::yamClick()
{
    // Taps during the countdown do nothing.
    if (!m_yzBtnEnabled)
        return;
    // Only the enabled flag changes here; the colour turns grey on the first tick.
    setCountdown(false, m_yzBtnColor, m_sum);
    // A new overlay replaces the last one.
    if (m_alert)
        m_alert->takeDown();
    m_alert = new AlertViewPage;
    m_alert->setPhoneNum(m_phoneStr);
    // The page is the overlay's delegate, so cancelling the overlay reaches cancle.
    m_alert->setDelegate(this);
    emit alertChanged();
    m_alert->showAlert(this);
    m_timer.start();
}

void RegisterSendPage::timerAction()
{
    // Ticks 1 to 60 raise m_sum from 1 to 60. The 61st tick sees 60, stops the timer and restores
    // the button with the count at 0, about 61 seconds after the tap.
    if (m_sum < Ticks) {
        setCountdown(false, BlockedColor, m_sum + 1);
        return;
    }
    m_timer.stop();
    setCountdown(true, ActiveColor, 0);
}

void RegisterSendPage::cancle()
{
    // Setting the count to Ticks makes timerAction take its stop branch at once.
    m_sum = Ticks;
    timerAction();
}

bool RegisterSendPage::checkValidate()
{
    // All three fields must be non-empty; a single toast covers whichever one is empty.
    if (!m_yamText.isEmpty() && !m_mimaText.isEmpty() && !m_mimaText2.isEmpty())
        return true;
    makeToast(EmptyFieldsText, 2.0);
    return false;
}

void RegisterSendPage::clickNext()
{
    if (!checkValidate())
        return;
    // On registration nothing is sent here; the code and passwords travel to the shop-details
    // page, which sends them with the shop data.
    if (m_which != 1) {
        auto *details = new RegisterThiredPage;
        details->setTitle(QStringLiteral("店铺信息"));
        details->setCaptchaKey(m_captchaKey);
        details->setCaptchaContent(m_yamText);
        details->setPassword(m_mimaText);
        details->setRepeatPassword(m_mimaText2);
        push(details, true);
        return;
    }
    // One reset per tap: the code is used up by the first.
    if (operation() && operation()->isRunning())
        return;
    auto op = makeOperation<UpdateMiOperation>(
        this,
        RequestParams::shopForgetPassword(m_phoneStr, m_captchaKey, m_yamText, m_mimaText, m_mimaText2));
    // Storing the operation lets the running check above see it on the next tap.
    setOperation(op);
    op->executeOp();
}

void RegisterSendPage::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    if (!isCurrentAnswer())
        return;
    setHUD(false);
    auto *last = new RegisterFouthPage;
    // Which 1 marks the final page as the end of the reset road.
    last->setWhich(1);
    last->setTitle(QStringLiteral("修改成功"));
    push(last, true);
}

void RegisterSendPage::backgroundTap()
{
    // The page only signals; the view dismisses the keyboard.
    emit keyboardDismissed();
}
