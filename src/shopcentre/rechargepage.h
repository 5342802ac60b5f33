#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QvOperation;

// The top-up page: eight quick amounts or a typed one, the wallet app or the messaging app, and
// "确认充值". The page asks the service for a payment order ("pay.add") and hands it to the chosen
// kit. A wallet payment that the kit reports as paid ("9000") is checked with "pay.get" two seconds
// later, and again up to three more times two seconds apart while the service says it is not
// finished; the success page opens only when the service confirms that payment, showing the amount
// that was sent. One payment runs at a time; an answer or return of an older payment changes nothing.
class RechargePage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int iphoneCC READ iphoneCC CONSTANT)
    Q_PROPERTY(QStringList array READ array CONSTANT)
    Q_PROPERTY(int int_wz READ int_wz NOTIFY selectionChanged)
    Q_PROPERTY(QString total_fee READ total_fee NOTIFY totalFeeChanged)
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY fieldTextChanged)
    Q_PROPERTY(QString payment_id READ payment_id NOTIFY paymentChanged)
    Q_PROPERTY(QString pay_sn READ pay_sn NOTIFY paySnChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(ActionButton *sureBtn READ sureBtn NOTIFY sureBtnChanged)

public:
    static const QString NothingChosenText;  // "请选择或输入充值金额"
    static const QString BadAmountText;      // "请输入正确的金额"
    static const QString NoMessagingAppText; // "未安装微信"
    static const QString FailedText;         // "充值失败"
    static const QString BadAnswerText;      // "请求返回异常"
    static const QString WalletPayment;      // "2"
    static const QString MessagingPayment;   // "3"
    static const QString SuccessScreen;      // "RechargeSuccessController"
    static constexpr int ExtraChecks = 3;

    // Where "确认充值" stands: under the caption, the buttons, the field and the payment rows.
    static qreal sureButtonY(const DeviceProfile &device);

    // The wait before each "pay.get" (2000 ms; tests shorten it).
    static int checkDelayMs();
    static void setCheckDelayMs(int ms);

    explicit RechargePage(QObject *parent = nullptr);
    ~RechargePage() override;

    int iphoneCC() const { return m_iphoneCC; }
    QStringList array() const { return m_array; }
    int int_wz() const { return m_int_wz; }
    QString total_fee() const { return m_total_fee; }
    QString fieldText() const { return m_fieldText; }
    QString payment_id() const { return m_payment_id; }
    QString pay_sn() const { return m_pay_sn; }
    // A payment runs: from the confirm until its end (the kit's other status, the check's answer, a
    // failure, the messaging app's hand-over, or the page showing again without a return).
    bool busy() const { return bool(m_payment); }
    ActionButton *sureBtn() const { return m_sureBtn; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // A quick-amount button (tags 1-8).
    Q_INVOKABLE void clickBtn(int tag);
    // The amount field begins editing.
    Q_INVOKABLE void textstartChange();
    // The shop typed in the amount field.
    Q_INVOKABLE void textChange(const QString &text);
    // A payment row: 1 the wallet app, any other the messaging app.
    Q_INVOKABLE void selectzfBtn(int tag);
    // "确认充值".
    Q_INVOKABLE void clickSureBtn();
    // A tap on the page, scrolling or the return key: the field gives up the keyboard.
    Q_INVOKABLE void dismissKeyboard();

    void opSuccess(const QVariant &result) override;
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;
    void opFail(const std::optional<QString> &message) override;
    void opFailForErrorCode(qint64 code) override;

signals:
    void selectionChanged();
    void totalFeeChanged();
    void fieldTextChanged();
    void paymentChanged();
    void paySnChanged();
    void busyChanged();
    void sureBtnChanged();
    void keyboardDismissed();

private:
    struct Payment;

    void pay();
    void alipay(const QString &orderText);
    void walletReturned(quint64 payment, const QVariantMap &result);
    void checkPayResult();
    void applyWalletOrder(const JsonValue &answer);
    void applyMessagingOrder(const JsonValue &data);
    void applyCheck(const QVariant &result);
    // Whether the answering request is the running payment's latest one.
    bool isPaymentAnswer() const;
    void setTotalFee(const QString &fee);
    void setFieldText(const QString &text);
    void setSelection(int tag);
    void setPaySn(const QString &paySn);
    void endPayment(const std::optional<QString> &message = std::nullopt);

    int m_iphoneCC = 6;
    QStringList m_array;
    int m_int_wz = -1;
    QString m_total_fee;
    QString m_fieldText;
    QString m_payment_id;
    QString m_pay_sn;
    ActionButton *m_sureBtn = nullptr;
    std::unique_ptr<Payment> m_payment;
    quint64 m_paymentCount = 0;
};
