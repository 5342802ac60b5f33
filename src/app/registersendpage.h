#pragma once

#include "alertviewpage.h"
#include "cancletimer.h"
#include "kmrbasecontroller.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class ActionButton;

// The second step of registration and of the password reset: the SMS code and the new password twice.
// The re-send button asks for a new image captcha in an overlay and then blocks itself for 60
// one-second ticks. Registration goes on to the shop-details step; the reset sends
// "shop.forget_password" and ends on the last page.
class RegisterSendPage : public KmrBaseController, public CancleTimer
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int which READ which WRITE setWhich NOTIFY argumentsChanged)
    Q_PROPERTY(QString phoneStr READ phoneStr WRITE setPhoneStr NOTIFY argumentsChanged)
    Q_PROPERTY(QString captcha_key READ captchaKey WRITE setCaptchaKey NOTIFY argumentsChanged)
    Q_PROPERTY(QString phoneLabel READ phoneLabel NOTIFY argumentsChanged)
    Q_PROPERTY(QString yamText READ yamText WRITE setYamText NOTIFY fieldsChanged)
    Q_PROPERTY(QString mimaText READ mimaText WRITE setMimaText NOTIFY fieldsChanged)
    Q_PROPERTY(QString mimaText2 READ mimaText2 WRITE setMimaText2 NOTIFY fieldsChanged)
    Q_PROPERTY(bool yzBtnEnabled READ yzBtnEnabled NOTIFY countdownChanged)
    Q_PROPERTY(QColor yzBtnColor READ yzBtnColor NOTIFY countdownChanged)
    Q_PROPERTY(int sum READ sum NOTIFY countdownChanged)
    Q_PROPERTY(ActionButton *nextBtn READ nextBtn NOTIFY buttonsChanged)
    Q_PROPERTY(AlertViewPage *alert READ alert NOTIFY alertChanged)

public:
    static const QString EmptyFieldsText; // "请输入验证码或密码"
    static const QColor ActiveColor;      // RGB(255,118,40)
    static const QColor BlockedColor;     // grey
    static constexpr int Ticks = 60;

    explicit RegisterSendPage(QObject *parent = nullptr);
    ~RegisterSendPage() override;

    int which() const { return m_which; }
    void setWhich(int which);
    QString phoneStr() const { return m_phoneStr; }
    void setPhoneStr(const QString &phone);
    QString captchaKey() const { return m_captchaKey; }
    void setCaptchaKey(const QString &key);
    QString phoneLabel() const;

    QString yamText() const { return m_yamText; }
    void setYamText(const QString &text);
    QString mimaText() const { return m_mimaText; }
    void setMimaText(const QString &text);
    QString mimaText2() const { return m_mimaText2; }
    void setMimaText2(const QString &text);

    bool yzBtnEnabled() const { return m_yzBtnEnabled; }
    QColor yzBtnColor() const { return m_yzBtnColor; }
    int sum() const { return m_sum; }
    bool timerRunning() const { return m_timer.isActive(); }
    ActionButton *nextBtn() const { return m_nextBtn; }
    AlertViewPage *alert() const { return m_alert; }

    // The base's load steps, then "下一步" (or "完成" on the reset road); the re-send is active.
    void viewDidLoad() override;

    // Re-send: the captcha overlay and the countdown.
    Q_INVOKABLE void yamClick();
    // One countdown tick.
    Q_INVOKABLE void timerAction();
    // The overlay was cancelled: the countdown ends at once.
    void cancle() override;
    // The three fields hold text; else the toast "请输入验证码或密码".
    Q_INVOKABLE bool checkValidate();
    // Finishes the step.
    Q_INVOKABLE void clickNext();
    Q_INVOKABLE void backgroundTap();

    // "shop.forget_password" succeeded.
    void opSuccess(const QVariant &result) override;

signals:
    void argumentsChanged();
    void fieldsChanged();
    void countdownChanged();
    void buttonsChanged();
    void alertChanged();
    void keyboardDismissed();

private:
    void setCountdown(bool enabled, const QColor &color, int sum);

    int m_which = 0;
    QString m_phoneStr;
    QString m_captchaKey;
    QString m_yamText;
    QString m_mimaText;
    QString m_mimaText2;
    bool m_yzBtnEnabled = true;
    QColor m_yzBtnColor;
    int m_sum = 0;
    QTimer m_timer;
    ActionButton *m_nextBtn = nullptr;
    QPointer<AlertViewPage> m_alert;
};
