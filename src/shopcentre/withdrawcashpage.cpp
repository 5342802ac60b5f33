/*
 * Runs the withdrawal page. viewDidLoad reads the device class, sizes the notice box, places the
 * button and reads the stored balance. submit checks the typed amount in cents against that
 * balance and sends one WithdrawCashOperation, keeping the page busy (HUD on, button off) until it
 * answers. Only the current operation's answer counts. Success pushes the success screen with the
 * amount that was sent; failure ends busy and passes the message to the base class.
 */
#include "withdrawcashpage.h"

#include "amounttext.h"
#include "buttons.h"
#include "kmrlayout.h"
#include "operations.h"
#include "phoneclass.h"
#include "requestparams.h"
#include "screenregistry.h"

#include <cmath>

const QString WithdrawCashPage::EmptyAmountText = QStringLiteral("请输入提现金额");
const QString WithdrawCashPage::BadAmountText = QStringLiteral("请输入正确的金额");
const QString WithdrawCashPage::OverBalanceText = QStringLiteral("提现金额不得大于余额");
const QString WithdrawCashPage::NoticeText = QStringLiteral("每日可提现一次，将在3到10个工作日内退回金额");
const QString WithdrawCashPage::NoticeDetailText = QStringLiteral(
    "银行处理可能有些延时，具体以账号对到账时间为准。由于余额可能有多个支付来源，提现时也会对应分多笔到账");
const QString WithdrawCashPage::SuccessScreen = QStringLiteral("WithdrawCashSuccessPage");

qreal WithdrawCashPage::noticeHeightFor(const DeviceProfile &device)
{
    // Device class 4 is the small one: text is 14 points instead of 16.
    const bool small = iphoneCCFor(device) == 4;
    const qreal fontSize = small ? 14 : 16;
    const qreal width = device.width() - 28;
    // Line spacing 5 and 10 under each line of the two texts.
    const QRectF first = KmrLayout::heightForString(NoticeText, fontSize, width, 10000);
    const QRectF second = KmrLayout::heightForString(NoticeDetailText, fontSize, width, 10000);
    // The height of one line, used to count the lines each wrapped text took. For example, a text
    // 60 high with 20-high lines counts as 3 lines.
    const qreal lineHeight =
        KmrLayout::heightForString(QStringLiteral("余"), fontSize, width, 10000).height();
    // A zero line height would mean dividing by zero, so one line is assumed instead, which adds
    // no extra spacing.
    const qreal firstLines = lineHeight > 0 ? std::round(first.height() / lineHeight) : 1;
    const qreal secondLines = lineHeight > 0 ? std::round(second.height() / lineHeight) : 1;
    // Top margin 10, the first text plus 5 per extra line, 20 between the texts, the second text
    // plus 10 per extra line, then 30 below. For example, texts 40 and 60 high with 20-high lines
    // give 10+40+5+20+60+20+30 = 185.
    return 10 + first.height() + 5 * (firstLines - 1) + 20 + second.height() + 10 * (secondLines - 1) + 30;
}

qreal WithdrawCashPage::submitButtonY(const DeviceProfile &device)
{
    const bool small = iphoneCCFor(device) == 4;
    const qreal band = small ? 39 : 45;
    const qreal field = small ? 38 : 44;
    const qreal gap = small ? 10 : 12;
    // The band plus 1, the field, a gap, the notice box, then 20. On a small device that is
    // 39+1+38+10 = 88 plus the notice height plus 20.
    return band + 1 + field + gap + noticeHeightFor(device) + 20;
}

WithdrawCashPage::WithdrawCashPage(QObject *parent) : KmrBaseController(parent) {}

void WithdrawCashPage::setAmount(const QString &amount)
{
    if (m_amount == amount)
        return;
    m_amount = amount;
    emit amountChanged();
}

void WithdrawCashPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    const DeviceProfile &device = DeviceProfile::current();
    m_iphoneCC = iphoneCCFor(device);
    m_noticeHeight = noticeHeightFor(device);
    const std::optional<JsonValue> shop = ShopInfo::getShopInfo();
    // With no stored shop, or an empty "balance", the page shows and checks against "0.00".
    const QString stored = shop ? (*shop)["balance"].text() : QString();
    m_balance = stored.isEmpty() ? QStringLiteral("0.00") : stored;
    // Made here because its position depends on the device. submitBtnChanged tells QML the button
    // now exists.
    m_submitBtn = buttonString(QStringLiteral("确认提现"), submitButtonY(device), [this] { submit(); });
    emit submitBtnChanged();
}

void WithdrawCashPage::dismissKeyboard()
{
    emit keyboardDismissed();
}

// Also called when each answer arrives. The button exists only after viewDidLoad, hence the null
// check.
void WithdrawCashPage::setBusy(bool busy)
{
    setHUD(busy);
    if (m_submitBtn)
        m_submitBtn->setEnabled(!busy);
}

void WithdrawCashPage::submit()
{
    // One request at a time: each success would file another withdrawal.
    if (operation() && operation()->isRunning())
        return;
    // An empty field gets its own message before any parsing.
    if (m_amount.isEmpty()) {
        makeToast(EmptyAmountText);
        return;
    }
    // The balance is floored to whole cents and the typed amount is parsed to cents. If either
    // fails to parse, or the amount is zero or less, the shop sees BadAmountText.
    const std::optional<qint64> balance = AmountText::flooredCents(m_balance);
    const std::optional<qint64> amount = AmountText::typedCents(m_amount);
    if (!balance || !amount || *amount <= 0) {
        makeToast(BadAmountText);
        return;
    }
    // Equal amounts pass. For example, a balance of 12.34 and an amount of 12.34 are 1234 cents
    // each, so the request goes on.
    if (*balance < *amount) {
        makeToast(OverBalanceText);
        // An amount over the balance is also cleared from the field.
        setAmount(QString());
        return;
    }
    // Taken before the request is sent, and the request carries this same text. The shop can then
    // edit the field without changing what the success screen shows.
    m_sentAmount = m_amount;
    // Busy starts before the request, so a second tap is blocked by the disabled button as well as
    // by the running-operation check.
    setBusy(true);
    auto op = makeOperation<WithdrawCashOperation>(this, RequestParams::balanceWithdraw(m_sentAmount));
    // Made the current operation before it runs, so isCurrentAnswer() can tell its answer from
    // older ones.
    setOperation(op);
    op->executeOp();
}

void WithdrawCashPage::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    if (!isCurrentAnswer())
        return;
    // Busy ends before the push, so the button works again when the shop comes back to this page.
    setBusy(false);
    // The amount that was sent, whatever the field holds now.
    ViewController *page =
        ScreenRegistry::create(SuccessScreen, {{QStringLiteral("rechargeAmount"), m_sentAmount}});
    // If the registry cannot make the screen, the page stays put with busy ended.
    if (page)
        push(page, true);
}

void WithdrawCashPage::opFail(const std::optional<QString> &message)
{
    // An answer to an older operation leaves busy and the HUD as they are.
    if (!isCurrentAnswer())
        return;
    setBusy(false);
    // The base class then handles the message as for any other failure.
    KmrBaseController::opFail(message);
}
