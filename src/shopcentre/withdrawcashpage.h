#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QString>

// The withdrawal request: the withdrawable figure of the stored shop, the amount field, the notice
// and "确认提现". The amount is checked strictly and against the figure in whole cents; one request
// runs at a time.
class WithdrawCashPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString balance READ balance CONSTANT)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(int iphoneCC READ iphoneCC CONSTANT)
    Q_PROPERTY(qreal noticeHeight READ noticeHeight CONSTANT)
    Q_PROPERTY(ActionButton *submitBtn READ submitBtn NOTIFY submitBtnChanged)

public:
    static const QString EmptyAmountText;  // "请输入提现金额"
    static const QString BadAmountText;    // "请输入正确的金额"
    static const QString OverBalanceText;  // "提现金额不得大于余额"
    static const QString NoticeText;       // "每日可提现一次，…"
    static const QString NoticeDetailText; // "银行处理可能有些延时，…"
    static const QString SuccessScreen;    // "WithdrawCashSuccessPage"

    // The notice box's height: both texts wrapped in the screen width less 28, their gaps and margins.
    static qreal noticeHeightFor(const DeviceProfile &device);
    // Where "确认提现" stands: under the band, the field and the notice box.
    static qreal submitButtonY(const DeviceProfile &device);

    explicit WithdrawCashPage(QObject *parent = nullptr);

    // "balance" of the stored shop (not "valid_balance"), "0.00" when there is none.
    QString balance() const { return m_balance; }
    QString amount() const { return m_amount; }
    void setAmount(const QString &amount);
    int iphoneCC() const { return m_iphoneCC; }
    qreal noticeHeight() const { return m_noticeHeight; }
    ActionButton *submitBtn() const { return m_submitBtn; }

    void viewDidLoad() override;

    // "确认提现": the checks, then "balance.withdraw" with the amount as typed.
    Q_INVOKABLE void submit();
    // A tap on the page: the field gives up the keyboard.
    Q_INVOKABLE void dismissKeyboard();

    void opSuccess(const QVariant &result) override;
    void opFail(const std::optional<QString> &message) override;

signals:
    void amountChanged();
    void submitBtnChanged();
    void keyboardDismissed();

private:
    void setBusy(bool busy);

    QString m_balance;
    QString m_amount;
    QString m_sentAmount;
    int m_iphoneCC = 6;
    qreal m_noticeHeight = 0;
    ActionButton *m_submitBtn = nullptr;
};
