#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QString>

// Base of the two success pages (top-up and withdrawal): the success image, a headline, the amount
// that was sent and "返回", which leads back to the balance screen. They skip the base's load steps.
class AmountSuccessPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A success page is a top-up or withdrawal page")
    Q_PROPERTY(QString rechargeAmount READ rechargeAmount WRITE setRechargeAmount NOTIFY amountChanged)
    Q_PROPERTY(QString headline READ headline CONSTANT)
    Q_PROPERTY(QString amountLine READ amountLine NOTIFY amountChanged)
    Q_PROPERTY(bool small READ small CONSTANT)
    Q_PROPERTY(ActionButton *backBtn READ backBtn NOTIFY backBtnChanged)

public:
    QString rechargeAmount() const { return m_amount; }
    void setRechargeAmount(const QString &amount);
    QString headline() const { return m_headline; }
    QString amountLine() const { return m_amountFormat.arg(m_amount); }
    // A phone whose longer side is at most 568 points.
    bool small() const { return m_small; }
    ActionButton *backBtn() const { return m_backBtn; }

    void viewDidLoad() override;
    // The back button and "返回": back to the balance screen in this stack, else to its root.
    Q_INVOKABLE void click();

signals:
    void amountChanged();
    void backBtnChanged();

protected:
    AmountSuccessPage(const QString &title, const QString &headline, const QString &amountFormat,
                      QObject *parent = nullptr);

private:
    QString m_title;
    QString m_headline;
    QString m_amountFormat;
    QString m_amount;
    bool m_small = false;
    ActionButton *m_backBtn = nullptr;
};
