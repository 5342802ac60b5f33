#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class ActionButton;

// The sign-in screen: logo, user name (the shop's phone number), password, the "登录" button and the
// two links "注册" and "忘记密码" at the foot. On the very first start it lays the two intro pages
// over itself. A successful sign-in replaces the window's root by the home.
class LoginPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString textName READ textName WRITE setTextName NOTIFY textNameChanged)
    Q_PROPERTY(QString textPwd READ textPwd WRITE setTextPwd NOTIFY textPwdChanged)
    Q_PROPERTY(ActionButton *btnClick READ btnClick NOTIFY layoutChanged)
    Q_PROPERTY(bool introVisible READ introVisible NOTIFY introVisibleChanged)
    Q_PROPERTY(QStringList introPages READ introPages CONSTANT)
    Q_PROPERTY(int introAnimationMs READ introAnimationMs CONSTANT)

    // Frames of the content, by the device's size class (set by layout()).
    Q_PROPERTY(QRectF logoFrame READ logoFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF nameFrame READ nameFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF line1Frame READ line1Frame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF pwdFrame READ pwdFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF line2Frame READ line2Frame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF registerFrame READ registerFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF forgetFrame READ forgetFrame NOTIFY layoutChanged)

    // Fixed look of the controls.
    Q_PROPERTY(QString logoImage READ logoImage CONSTANT)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
    Q_PROPERTY(QString nameIcon READ nameIcon CONSTANT)
    Q_PROPERTY(int nameInputHints READ nameInputHints CONSTANT)
    Q_PROPERTY(QString pwdPlaceholder READ pwdPlaceholder CONSTANT)
    Q_PROPERTY(QString pwdIcon READ pwdIcon CONSTANT)
    Q_PROPERTY(QColor lineColor READ lineColor CONSTANT)
    Q_PROPERTY(QString registerTitle READ registerTitle CONSTANT)
    Q_PROPERTY(QString forgetTitle READ forgetTitle CONSTANT)
    Q_PROPERTY(QColor linkColor READ linkColor CONSTANT)
    Q_PROPERTY(QColor linkPressedColor READ linkPressedColor CONSTANT)
    Q_PROPERTY(int linkFontSize READ linkFontSize CONSTANT)

public:
    static const QString EmptyFieldsText; // "用户名或密码不能为空"
    static const QString LoginTitle;      // "登录"
    static const QString FirstStartValue; // "111", stored under "isFirstStart"

    // The content's frames for a device.
    struct Frames
    {
        QRectF logo;
        QRectF name;
        QRectF line1;
        QRectF pwd;
        QRectF line2;
        qreal buttonY = 0; // the vertical position handed to the action-button factory
        QRectF registerLink;
        QRectF forgetLink;
    };
    static Frames framesFor(const DeviceProfile &device);

    explicit LoginPage(QObject *parent = nullptr);
    ~LoginPage() override;

    QUrl viewUrl() const override;

    QString textName() const { return m_textName; }
    void setTextName(const QString &text);
    QString textPwd() const { return m_textPwd; }
    void setTextPwd(const QString &text);

    ActionButton *btnClick() const { return m_btnClick; }
    bool introVisible() const { return m_introVisible; }
    QStringList introPages() const { return {QStringLiteral("yindao1"), QStringLiteral("yindao2")}; }
    int introAnimationMs() const { return 300; }

    QRectF logoFrame() const { return m_frames.logo; }
    QRectF nameFrame() const { return m_frames.name; }
    QRectF line1Frame() const { return m_frames.line1; }
    QRectF pwdFrame() const { return m_frames.pwd; }
    QRectF line2Frame() const { return m_frames.line2; }
    QRectF registerFrame() const { return m_frames.registerLink; }
    QRectF forgetFrame() const { return m_frames.forgetLink; }

    QString logoImage() const { return QStringLiteral("ic_logo"); }
    QString namePlaceholder() const { return QStringLiteral("请输入用户名"); }
    QString nameIcon() const { return QStringLiteral("ic_sjhm"); }
    // A phone pad: digits and the dialling characters.
    int nameInputHints() const { return int(Qt::ImhDialableCharactersOnly); }
    QString pwdPlaceholder() const { return QStringLiteral("请输入密码"); }
    QString pwdIcon() const { return QStringLiteral("ic_srmm"); }
    QColor lineColor() const { return QColor(206, 206, 206); }
    QString registerTitle() const { return QStringLiteral("注册"); }
    QString forgetTitle() const { return QStringLiteral("忘记密码"); }
    QColor linkColor() const { return QColor(51, 51, 51); }
    QColor linkPressedColor() const { return QColor(194, 194, 194); }
    int linkFontSize() const { return 14; }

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
    // Signs in with the two fields.
    Q_INVOKABLE void loginClick();
    // The registration steps (which 0) or the password reset (which 1), pushed on this stack.
    Q_INVOKABLE void registerClick();
    Q_INVOKABLE void forgetClick();
    // A tap on the background: the fields give up the keyboard.
    Q_INVOKABLE void dismissKeyboard();
    // The intro pages' skip button or the end of the last page.
    Q_INVOKABLE void dismissIntro();

    void opSuccess(const QVariant &result) override;
    void opFail(const std::optional<QString> &message) override;

signals:
    void textNameChanged();
    void textPwdChanged();
    void layoutChanged();
    void introVisibleChanged();
    // The view takes the keyboard focus from the fields.
    void keyboardDismissed();

private:
    friend class SignInOperation;
    void pushRegisterPage(int which);

    QString m_textName;
    QString m_textPwd;
    ActionButton *m_btnClick = nullptr;
    Frames m_frames;
    bool m_introVisible = false;
    // Set while the sign-in answer is read: a failure without text from it is an answer that
    // signed nothing in.
    bool m_readingSignInAnswer = false;
};
