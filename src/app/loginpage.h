#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ActionButton;

// Where the sign-in screen's controls stand, by the device's size class.
class LoginFrames
{
    Q_GADGET
    QML_VALUE_TYPE(loginFrames)
    Q_PROPERTY(QRectF logo MEMBER logo)
    Q_PROPERTY(QRectF name MEMBER name)
    Q_PROPERTY(QRectF line1 MEMBER line1)
    Q_PROPERTY(QRectF pwd MEMBER pwd)
    Q_PROPERTY(QRectF line2 MEMBER line2)
    Q_PROPERTY(QRectF registerLink MEMBER registerLink)
    Q_PROPERTY(QRectF forgetLink MEMBER forgetLink)

public:
    QRectF logo;
    QRectF name;
    QRectF line1;
    QRectF pwd;
    QRectF line2;
    qreal buttonY = 0; // the vertical position handed to the action-button factory
    QRectF registerLink;
    QRectF forgetLink;

    bool operator==(const LoginFrames &) const = default;
};

// The sign-in screen: logo, user name (the shop's phone number), password, the "登录" button and the
// two links "注册" and "忘记密码" at the foot. On the very first start it lays the two intro pages
// over itself. A successful sign-in replaces the window's root by the home.
class LoginPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString textName READ textName WRITE setTextName NOTIFY textNameChanged)
    Q_PROPERTY(QString textPwd READ textPwd WRITE setTextPwd NOTIFY textPwdChanged)
    Q_PROPERTY(ActionButton *btnClick READ btnClick NOTIFY framesChanged)
    Q_PROPERTY(LoginFrames frames READ frames NOTIFY framesChanged)
    Q_PROPERTY(bool introVisible READ introVisible NOTIFY introVisibleChanged)

public:
    static const QString EmptyFieldsText; // "用户名或密码不能为空"
    static const QString LoginTitle;      // "登录"
    static const QString FirstStartValue; // "111", stored under "isFirstStart"

    // The content's frames for a device.
    static LoginFrames framesFor(const DeviceProfile &device);

    explicit LoginPage(QObject *parent = nullptr);
    ~LoginPage() override;

    QString textName() const { return m_textName; }
    void setTextName(const QString &text);
    QString textPwd() const { return m_textPwd; }
    void setTextPwd(const QString &text);

    ActionButton *btnClick() const { return m_btnClick; }
    LoginFrames frames() const { return m_frames; }
    bool introVisible() const { return m_introVisible; }

    // Intro pages when they were never shown, the content, then the base's load steps.
    void viewDidLoad() override;
    // The base's appear steps, then the navigation bar hidden again.
    void viewWillAppear(bool animated) override;

    // Builds the content for the device in force.
    void layout();
    // Shows the intro pages and marks them as shown at once.
    void handleIntroView();

    // Both fields hold text; else the toast "用户名或密码不能为空".
    Q_INVOKABLE bool checkValidate();
    // Signs in with the two fields; nothing while a sign-in runs.
    Q_INVOKABLE void loginClick();
    // The registration steps (which 0) or the password reset (which 1), pushed on this stack.
    Q_INVOKABLE void registerClick();
    Q_INVOKABLE void forgetClick();
    // A tap on the background: the fields give up the keyboard.
    Q_INVOKABLE void dismissKeyboard();
    // The intro pages' skip button or the end of the last page.
    Q_INVOKABLE void dismissIntro();

    void opSuccess(const QVariant &result) override;
    // A failure without text from the sign-in answer says so ("请求返回异常") instead of leaving the
    // screen silent; the session errors raise the re-login alert only.
    void opFail(const std::optional<QString> &message) override;
    void opFailForErrorCode(qint64 code) override;

signals:
    void textNameChanged();
    void textPwdChanged();
    void framesChanged();
    void introVisibleChanged();
    // The view takes the keyboard focus from the fields.
    void keyboardDismissed();

private:
    void pushRegisterPage(int which);

    QString m_textName;
    QString m_textPwd;
    ActionButton *m_btnClick = nullptr;
    LoginFrames m_frames;
    bool m_introVisible = false;
};
