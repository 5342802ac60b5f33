#pragma once

#include "kmrbasecontroller.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ActionButton;
#include "captchapicture.h"

// The first step of registration (which 0) and of the password reset (which 1): the phone number and
// an image captcha; "下一步" has the service send an SMS code to the phone and opens the code step.
class RegisterPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int which READ which WRITE setWhich NOTIFY whichChanged)
    Q_PROPERTY(QString textPhone READ textPhone WRITE setTextPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString textYzm READ textYzm WRITE setTextYzm NOTIFY fieldsChanged)
    Q_PROPERTY(bool yzmBtnEnabled READ yzmBtnEnabled NOTIFY yzmBtnEnabledChanged)
    Q_PROPERTY(CaptchaPicture *captcha READ captcha CONSTANT)
    Q_PROPERTY(ActionButton *clickNext READ clickNextButton NOTIFY buttonsChanged)

public:
    static const QString RegisterTitle;   // "申请注册"
    static const QString ResetTitle;      // "设置密码"
    static const QString EmptyFieldsText; // "请输入手机号码或验证码"

    explicit RegisterPage(QObject *parent = nullptr);
    ~RegisterPage() override;

    int which() const { return m_which; }
    void setWhich(int which);
    QString textPhone() const { return m_textPhone; }
    void setTextPhone(const QString &text);
    QString textYzm() const { return m_textYzm; }
    void setTextYzm(const QString &text);
    bool yzmBtnEnabled() const { return m_yzmBtnEnabled; }
    CaptchaPicture *captcha() const { return m_captcha; }
    ActionButton *clickNextButton() const { return m_clickNext; }
    // The image captcha's key and Base64 text, from the latest "captcha.image" answer.
    QString captcha_key() const;
    QString captcha_base64() const;

    // The base's load steps, the title, "下一步", then a captcha image at once.
    void viewDidLoad() override;

    // A new image captcha; nothing while the image button refuses touches.
    Q_INVOKABLE void yzmClick();
    // Both fields hold text; else the toast "请输入手机号码或验证码".
    Q_INVOKABLE bool checkValidate();
    // Checks and asks for the SMS code.
    Q_INVOKABLE void nextClick();
    // A tap on the background: the fields give up the keyboard.
    Q_INVOKABLE void backgroundTap();

    // "captcha.image" answered.
    void opSuccess(const QVariant &result) override;
    // "captcha.sms" answered: the code step.
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;

signals:
    void whichChanged();
    void fieldsChanged();
    void yzmBtnEnabledChanged();
    void buttonsChanged();
    void keyboardDismissed();

private:
    void setYzmBtnEnabled(bool enabled);
    // Sends "captcha.image" unless one is under way.
    void askImage();

    int m_which = 0;
    QString m_textPhone;
    QString m_textYzm;
    bool m_yzmBtnEnabled = true;
    CaptchaPicture *m_captcha;
    ActionButton *m_clickNext = nullptr;
    std::shared_ptr<QvOperation> m_imageOp;
};
