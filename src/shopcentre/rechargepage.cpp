#include "rechargepage.h"

#include "amounttext.h"
#include "appdelegate.h"
#include "buttons.h"
#include "messagingkit.h"
#include "operations.h"
#include "phoneclass.h"
#include "platform.h"
#include "requestparams.h"
#include "screenregistry.h"
#include "walletkit.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRecharge, "shop.centre.recharge")

const QString RechargePage::NothingChosenText = QStringLiteral("请选择或输入充值金额");
const QString RechargePage::BadAmountText = QStringLiteral("请输入正确的金额");
const QString RechargePage::NoMessagingAppText = QStringLiteral("未安装微信");
const QString RechargePage::FailedText = QStringLiteral("充值失败");
const QString RechargePage::BadAnswerText = QStringLiteral("请求返回异常");
const QString RechargePage::WalletPayment = QStringLiteral("2");
const QString RechargePage::MessagingPayment = QStringLiteral("3");
const QString RechargePage::SuccessScreen = QStringLiteral("RechargeSuccessController");

namespace {
// The wait before a check of a wallet payment. The service counts on it: the check's timer is a
// precise one (a coarse timer of 2 seconds or more may fire 5 % early).
int g_checkDelayMs = 2000;
}

// One payment from the confirm to its end. The timers of its checks belong to it: they end with it.
struct RechargePage::Payment
{
    quint64 id = 0;
    QString amount; // as sent in "pay.add"
    QString paySn;
    std::weak_ptr<QvOperation> request; // the latest request of this payment
    bool waitingForWallet = false;
    int checksLeft = ExtraChecks;
    QObject timers;
};

qreal RechargePage::sureButtonY(const DeviceProfile &device)
{
    const bool small = iphoneCCFor(device) == 4;
    const qreal caption = small ? 37 : 43;
    const qreal row = small ? 50 : 60;
    const qreal paymentRow = small ? 54 : 58;
    // Caption, the two button rows, the field, the payment caption (larger phones) and the two rows.
    const qreal field = caption + 1 + 2 * row + 1 + 1;
    const qreal rows = field + row + (small ? 7 : 18 + 43 + 1);
    return rows + 2 * paymentRow + 1 + 20;
}

int RechargePage::checkDelayMs()
{
    return g_checkDelayMs;
}

void RechargePage::setCheckDelayMs(int ms)
{
    g_checkDelayMs = ms;
}

RechargePage::RechargePage(QObject *parent)
    : KmrBaseController(parent),
      m_array({QStringLiteral("100元"), QStringLiteral("300元"), QStringLiteral("600元"),
               QStringLiteral("1000元"), QStringLiteral("2000元"), QStringLiteral("5000元"),
               QStringLiteral("10000元"), QStringLiteral("30000元")})
{
}

RechargePage::~RechargePage() = default;

void RechargePage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    const DeviceProfile &device = DeviceProfile::current();
    m_iphoneCC = iphoneCCFor(device);
    setSelection(-1);
    m_payment_id = WalletPayment;
    emit paymentChanged();
    m_sureBtn = buttonString(QStringLiteral("确认充值"), sureButtonY(device), [this] { clickSureBtn(); });
    emit sureBtnChanged();
}

void RechargePage::viewWillAppear(bool animated)
{
    KmrBaseController::viewWillAppear(animated);
    // Back on the page while the wallet never returned: the shop gave that payment up.
    if (m_payment && m_payment->waitingForWallet)
        endPayment();
}

void RechargePage::setSelection(int tag)
{
    if (m_int_wz == tag)
        return;
    m_int_wz = tag;
    emit selectionChanged();
}

void RechargePage::setTotalFee(const QString &fee)
{
    if (m_total_fee == fee)
        return;
    m_total_fee = fee;
    emit totalFeeChanged();
}

void RechargePage::setFieldText(const QString &text)
{
    if (m_fieldText == text)
        return;
    m_fieldText = text;
    emit fieldTextChanged();
}

void RechargePage::setPaySn(const QString &paySn)
{
    if (m_pay_sn == paySn)
        return;
    m_pay_sn = paySn;
    emit paySnChanged();
}

void RechargePage::clickBtn(int tag)
{
    if (tag < 1 || tag > m_array.size())
        return;
    if (m_int_wz == tag) {
        // Tapped again: nothing is selected; the amount stays as it was.
        setSelection(-1);
        return;
    }
    setSelection(tag);
    setTotalFee(QString(m_array.at(tag - 1)).remove(QStringLiteral("元")));
    setFieldText(QString());
}

void RechargePage::textstartChange()
{
    setSelection(-1);
}

void RechargePage::textChange(const QString &text)
{
    setFieldText(text);
    setTotalFee(text);
}

void RechargePage::selectzfBtn(int tag)
{
    const QString id = tag == 1 ? WalletPayment : MessagingPayment;
    if (m_payment_id == id)
        return;
    m_payment_id = id;
    emit paymentChanged();
}

void RechargePage::dismissKeyboard()
{
    emit keyboardDismissed();
}

void RechargePage::clickSureBtn()
{
    // One payment per tap: a second confirm while one runs does nothing.
    if (m_payment)
        return;
    if (m_int_wz == -1 && m_fieldText.isEmpty()) {
        makeToast(NothingChosenText);
        return;
    }
    pay();
}

void RechargePage::pay()
{
    const std::optional<qint64> cents = AmountText::typedCents(m_total_fee);
    if (!cents || *cents <= 0) {
        makeToast(BadAmountText);
        return;
    }
    const bool wallet = m_payment_id == WalletPayment;
    MessagingKit *messaging = AppDelegate::appDeg()->platform().messaging;
    if (!wallet && (!messaging || !messaging->isAppInstalled())) {
        makeToast(NoMessagingAppText);
        return;
    }
    m_payment = std::make_unique<Payment>();
    m_payment->id = ++m_paymentCount;
    m_payment->amount = m_total_fee; // sent as typed
    if (m_sureBtn)
        m_sureBtn->setEnabled(false);
    emit busyChanged();
    const JsonObject params = RequestParams::payAdd(
        m_payment->amount, wallet ? RequestParams::PayChannel::Wallet : RequestParams::PayChannel::Messaging);
    std::shared_ptr<QvOperation> op;
    if (wallet)
        op = makeOperation<PayOperation>(this, params);
    else
        op = makeOperation<WXPayOperation>(this, params);
    // Not the screen's current request, and no progress indicator.
    m_payment->request = op;
    op->executeOp();
}

bool RechargePage::isPaymentAnswer() const
{
    const QvOperation *answering = QvOperation::answering();
    return m_payment && answering && answering == m_payment->request.lock().get();
}

void RechargePage::endPayment(const std::optional<QString> &message)
{
    if (!m_payment)
        return;
    m_payment.reset();
    if (m_sureBtn)
        m_sureBtn->setEnabled(true);
    emit busyChanged();
    if (message)
        makeToast(message);
}

void RechargePage::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    if (!isPaymentAnswer())
        return;
    if (tag == PayOperation::Tag) {
        if (result.metaType() == QMetaType::fromType<JsonValue>())
            applyWalletOrder(qvariant_cast<JsonValue>(result));
        else
            endPayment(BadAnswerText);
    } else if (tag == CheckPayResultOperation::Tag) {
        applyCheck(result);
    }
}

void RechargePage::opSuccess(const QVariant &result)
{
    if (!isPaymentAnswer())
        return;
    applyMessagingOrder(result.metaType() == QMetaType::fromType<JsonValue>()
                            ? qvariant_cast<JsonValue>(result)
                            : JsonValue());
}

void RechargePage::opFail(const std::optional<QString> &message)
{
    if (!isPaymentAnswer())
        return;
    // A failure without a text (an unreadable or malformed answer) says so.
    endPayment(message ? *message : BadAnswerText);
}

void RechargePage::opFailForErrorCode(qint64 code)
{
    raiseReloginAlert(code);
    // The re-login alert is the message.
    if (isPaymentAnswer())
        endPayment();
}

namespace {
// A number or text member as its text ("" for anything else).
QString plainText(const JsonValue &value)
{
    return value.isString() || value.isNumber() ? value.text() : QString();
}
} // namespace

void RechargePage::applyWalletOrder(const JsonValue &answer)
{
    const JsonValue data = answer["data"];
    const QString paySn = plainText(data["pay_sn"]);
    const JsonValue request = data["request"];
    // Without its number and order text the payment can neither start nor be checked.
    if (paySn.isEmpty() || !request.isString() || request.text().isEmpty()) {
        endPayment(BadAnswerText);
        return;
    }
    m_payment->paySn = paySn;
    setPaySn(paySn);
    alipay(request.text());
}

void RechargePage::alipay(const QString &orderText)
{
    WalletKit *kit = AppDelegate::appDeg()->platform().wallet;
    if (!kit) {
        endPayment(BadAnswerText);
        return;
    }
    m_payment->waitingForWallet = true;
    const QPointer<RechargePage> page(this);
    const quint64 id = m_payment->id;
    kit->payOrder(orderText, WalletKit::AppScheme, [page, id](const QVariantMap &result) {
        if (page)
            page->walletReturned(id, result);
    });
}

void RechargePage::walletReturned(quint64 payment, const QVariantMap &result)
{
    // A return of a payment given up or replaced changes nothing.
    if (!m_payment || m_payment->id != payment || !m_payment->waitingForWallet)
        return;
    m_payment->waitingForWallet = false;
    const QString status = result.value(QStringLiteral("resultStatus")).toString();
    qCInfo(lcRecharge).noquote() << "wallet returned" << status;
    if (status != QLatin1String("9000")) {
        endPayment();
        return;
    }
    QTimer::singleShot(g_checkDelayMs, Qt::PreciseTimer, &m_payment->timers, [this] { checkPayResult(); });
}

void RechargePage::checkPayResult()
{
    auto op = makeOperation<CheckPayResultOperation>(this, RequestParams::payGet(m_payment->paySn));
    m_payment->request = op;
    op->executeOp();
}

void RechargePage::applyCheck(const QVariant &result)
{
    const JsonValue finished = result.metaType() == QMetaType::fromType<JsonValue>()
                                   ? qvariant_cast<JsonValue>(result)
                                   : JsonValue();
    if (plainText(finished) == QLatin1String("1")) {
        const QString amount = m_payment->amount;
        endPayment();
        ViewController *page =
            ScreenRegistry::create(SuccessScreen, {{QStringLiteral("rechargeAmount"), amount}});
        if (page) {
            page->setHidesBottomBarWhenPushed(true);
            push(page, true);
        }
        return;
    }
    // Not finished yet: the money may still be on its way.
    if (m_payment->checksLeft > 0) {
        --m_payment->checksLeft;
        QTimer::singleShot(g_checkDelayMs, Qt::PreciseTimer, &m_payment->timers, [this] { checkPayResult(); });
        return;
    }
    endPayment(FailedText);
}

void RechargePage::applyMessagingOrder(const JsonValue &data)
{
    const JsonValue request = data["request"];
    const QString paySn = plainText(data["pay_sn"]);
    bool stampOk = false;
    const quint32 timeStamp = plainText(request["timestamp"]).toUInt(&stampOk);
    if (paySn.isEmpty() || !request.isObject() || !stampOk || plainText(request["prepayid"]).isEmpty()) {
        endPayment(BadAnswerText);
        return;
    }
    setPaySn(paySn);
    PayReq req;
    req.partnerId = plainText(request["partnerid"]);
    req.prepayId = plainText(request["prepayid"]);
    req.nonceStr = plainText(request["noncestr"]);
    req.timeStamp = timeStamp;
    req.package = plainText(request["package"]);
    req.sign = plainText(request["sign"]);
    if (MessagingKit *kit = AppDelegate::appDeg()->platform().messaging)
        kit->sendPayReq(req);
    // Nothing comes back from the messaging app: the payment ends with the hand-over.
    endPayment();
}
