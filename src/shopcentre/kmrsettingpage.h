#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "alertmodel.h"

// Where the settings tab's controls stand, by the device's size class.
class SettingFrames
{
    Q_GADGET
    QML_VALUE_TYPE(settingFrames)
    Q_PROPERTY(QRectF header MEMBER header)
    Q_PROPERTY(QRectF name MEMBER name)
    Q_PROPERTY(QRectF branch MEMBER branch)
    Q_PROPERTY(QRectF account MEMBER account)
    Q_PROPERTY(QRectF statistics MEMBER statistics)
    Q_PROPERTY(QRectF messages MEMBER messages)
    Q_PROPERTY(QRectF scroll MEMBER scroll)
    Q_PROPERTY(qreal contentHeight MEMBER contentHeight)
    Q_PROPERTY(qreal gap MEMBER gap)
    Q_PROPERTY(QList<qreal> rowY MEMBER rowY)

public:
    QRectF header;
    QRectF name;
    QRectF branch;
    QRectF account;    // balance shortcut (tag 8)
    QRectF statistics; // tag 9
    QRectF messages;   // tag 10
    QRectF scroll;     // the rows' scroll area (its height: what the screen leaves, see the view)
    qreal contentHeight = 0;
    qreal gap = 0;     // G: between the shortcuts and the rows, and inside the rows
    QList<qreal> rowY; // the six rows, in order, inside the scroll area

    bool operator==(const SettingFrames &) const = default;
};

// The settings tab root: the shop's name and branch, the shortcuts to the balance (with its figure),
// the statistics and the message centre, and the rows for platform binding, feedback, the
// customer-service telephone, password change, the about page and sign-out.
class KmrSettingPage : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString shopName READ shopName NOTIFY headerChanged)
    Q_PROPERTY(QString branchName READ branchName NOTIFY headerChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceTextChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY headerChanged)
    Q_PROPERTY(SettingFrames frames READ frames NOTIFY framesChanged)
    Q_PROPERTY(AlertModel *logoutAlert READ logoutAlert CONSTANT)

public:
    // Names of the screens the page opens.
    static const QString BalanceScreen;        // "MyAccountController"
    static const QString StatisticsScreen;     // "VxPageViewController"
    static const QString MessageCentreScreen;  // "MessageCenterController"
    static const QString BindPlatformScreen;   // "BindPlatformController"
    static const QString FeedbackScreen;       // "FeedBackController"
    static const QString ModifyPasswordScreen; // "ModifyPasswordController"
    static const QString AboutScreen;          // "AboutUsController"
    static const QString LogoutMessage;        // "是否注销?"

    static SettingFrames framesFor(const DeviceProfile &device);
    // The row list: tag, icon, text, line; the telephone row names the number given.
    static QVariantList rowsFor(const QString &servicePhone);

    explicit KmrSettingPage(QObject *parent = nullptr);
    ~KmrSettingPage() override;

    QString shopName() const { return m_shopName; }
    QString branchName() const { return m_branchName; }
    QString balanceText() const { return m_balanceText; }
    QVariantList rows() const { return m_rows; }
    SettingFrames frames() const { return m_frames; }
    AlertModel *logoutAlert() const { return m_logoutAlert; }

    // The base's load steps, the page's background and initView.
    void viewDidLoad() override;
    // Every appearance asks for the shop record (the balance figure).
    void viewDidAppear(bool animated) override;

    // Header, shortcuts and rows; the stored shop's name and branch are read here, once.
    void initView();
    // "shop.get" with the stored ids, as the current request; no progress indicator.
    void getShopInfo();

    // The shortcuts and rows by tag.
    Q_INVOKABLE void click(int tag);

    void opSuccess(const QVariant &result) override;
    // An order notice while the tab is on show: the order-list tab's badge and marks.
    void refershO2OTip(const std::optional<JPushInfo> &info) override;

signals:
    void headerChanged();
    void balanceTextChanged();
    void framesChanged();

private:
    void pushScreen(const QString &name);
    void logoutAlertClicked(int index);

    QString m_shopName;
    QString m_branchName;
    QString m_balanceText;
    QVariantList m_rows;
    SettingFrames m_frames;
    AlertModel *m_logoutAlert = nullptr;
    bool m_viewBuilt = false;
};
