#pragma once

#include "appstate.h"
#include "jsonvalue.h"
#include "kmrbasecontroller.h"
#include "platform.h"
#include "qvoperation.h"
#include "records.h"
#include "screenpresence.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class HomePage;
class Navigator;
class ViewController;

// The application delegate: the window (the Navigator) and the run-time state several screens
// share. Reached everywhere through appDeg(). Everything here runs on the main thread.
class AppDelegate : public QObject, public AppState, public QvOperationDelegate, public ScreenPresence
{
    Q_OBJECT
    Q_PROPERTY(qint64 badgeNumber READ badgeNumber WRITE setBadgeNumber NOTIFY badgeNumberChanged)

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The application's delegate: the last one made that still lives, else one made now (owned by
    // the application object).
    static AppDelegate *appDeg();
    // Tests: drop the delegate made by appDeg() so that the next call makes a fresh one.
    static void reset();

    // Launch options: the user info of the remote notice the client was started from (a map), and
    // the address it was opened with (a QUrl).
    static inline const QString LaunchRemoteNotificationKey = QStringLiteral("remoteNotification");
    static inline const QString LaunchUrlKey = QStringLiteral("url");
    // The scheme of the client's own return addresses.
    static inline const QString UrlScheme = QStringLiteral("comkelmorashopo2o");

    // The outside kits (the program gives the desktop set, tests give fakes). Set before the launch;
    // the application's memory warnings, and numbers the dialer could not hand to a telephone
    // program (shown in the dial alert), are followed from then on.
    void setPlatform(const Platform &platform);
    const Platform &platform() const { return m_platform; }

    // The launch: starts the kits, chooses the first screen, routes a launch notice. Answers true.
    bool didFinishLaunching(const QVariantMap &options = {});

    // Application hooks.
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}
    // Memory runs low: passed on to every loaded screen in the window.
    void applicationDidReceiveMemoryWarning();
    // The platform's activity changes, turned into the hooks above in the order a phone calls them.
    void applicationStateChanged(Qt::ApplicationState state);
    bool applicationActive() const { return m_applicationState == Qt::ApplicationActive; }

    void didRegisterForRemoteNotifications(const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotifications(const QString &error);
    void didReceiveRemoteNotification(const QVariantMap &userInfo, bool applicationActive);
    void didReceiveLocalNotification(const QVariantMap &notification);
    // A return address (from the wallet). Only comkelmorashopo2o://safepay and ://platformapi are
    // taken; anything else is ignored. Always answers true.
    bool openUrl(const QUrl &url);

    // The application icon's badge and the scheduled local notices (kept here on the desktop).
    qint64 applicationIconBadgeNumber() const { return m_iconBadgeNumber; }
    void setApplicationIconBadgeNumber(qint64 number) { m_iconBadgeNumber = number; }
    const QVariantList &scheduledLocalNotifications() const { return m_scheduledLocal; }
    void scheduleLocalNotification(const QVariantMap &notification) { m_scheduledLocal.append(notification); }
    void cancelAllLocalNotifications() { m_scheduledLocal.clear(); }

    // Sends the push registration id to the service when a sign-in asked for it and a shop is
    // signed in; the answer is ignored, but for a refused binding (opFailForErrorCode).
    void uploadPushToken(const QString &registrationId);
    // A sign-in went through: the stored registration id goes to the service with the new session,
    // whether or not the sign-in asked for it. A sign-in binds the id only while it serves no other
    // shop, and the upload's answer tells.
    void confirmPushToken(const QString &registrationId);
    // The service refused to bind the registration id (40003 from the upload): it serves the shop
    // that was signed in on this device before, or is no longer known. The registration ends and a
    // new one starts, whose id is uploaded when it comes; once per sign-in.
    void opFailForErrorCode(qint64 code) override;

    // Sign-out: endSession(), then the sign-in screen. The service is not told.
    void signOut();
    // The device lets go of the signed-in shop, the screen on show staying: the stored session and
    // id become empty texts, the kept shop dictionary is forgotten, and stopShopNotices().
    void endSession();
    // The shop's notices stop reaching this device: its push registration ends (with the
    // registration id stored for it, so the next sign-in sends none and registers afresh) and its
    // unseen-order count goes, from the delegate and from the order-list tab. Taken at sign-out,
    // and at once when the service answers that the session ended (20026, 20027).
    void stopShopNotices();
    // A sign-in succeeded: when a sign-out ended the push registration, a new one starts; its id is
    // uploaded when it comes.
    void registerPushAfterSignIn();

    // Notices: a remote notice's user info ({"aps": {"badge": N}, "push_data": "<JSON>"}), an in-app
    // message's user info ({"content": "<JSON>"}), and the routing both end in. Without a stored
    // session a notice leaves the unseen-order count alone, and changes nothing while the sign-in
    // stack (with whatever step is pushed on it) is the root; on any other root it opens sign-in.
    void notifyAndUserInfo(const QVariantMap &userInfo, bool applicationActive);
    void networkDidReceiveMessage(const QVariantMap &userInfo);
    void goWhichPage(const std::optional<QString> &orderId, bool background,
                     const std::optional<JPushInfo> &info);

    // The window.
    Navigator *window() const { return m_window; }

    // A new sign-in screen ("LoginPage" from the screen registry) as the root of a new navigation
    // stack, replacing whatever the window showed.
    void showLoginPage();
    // A new home as the window's root; answers it.
    HomePage *showHomePage();

    // Opening a balance or message notice (from a tapped notice or the notice alert).
    void handlerAccount(const QString &balanceId);
    void handlerMessage(const QString &messageId);
    // type 1: handlerAccount, type 2: handlerMessage, others nothing.
    void showMessageAndType(const QString &id, int type);

    // AppState: the network is believed reachable (false until the launch sets it).
    bool hasNet() const override { return m_hasNet; }
    void setHasNet(bool hasNet) { m_hasNet = hasNet; }

    // The reachability state text, nothing until the first report.
    std::optional<QString> netType() const { return m_netType; }
    void setNetType(const std::optional<QString> &netType) { m_netType = netType; }

    // Last device position ("%f" texts) and the city of the last reverse geocoding.
    std::optional<QString> lan() const { return m_lan; }
    void setLan(const std::optional<QString> &lan) { m_lan = lan; }
    std::optional<QString> lon() const { return m_lon; }
    void setLon(const std::optional<QString> &lon) { m_lon = lon; }
    std::optional<QString> city() const { return m_city; }
    void setCity(const std::optional<QString> &city) { m_city = city; }

    bool isUpLoadToken() const { return m_isUpLoadToken; }
    void setIsUpLoadToken(bool upload) { m_isUpLoadToken = upload; }

    // Page flags: which of five screens appeared last (written by every screen's appear steps).
    bool isListPage() const { return m_isListPage; }
    void setIsListPage(bool on) { m_isListPage = on; }
    bool isFirstPage() const { return m_isFirstPage; }
    void setIsFirstPage(bool on) { m_isFirstPage = on; }
    bool isSetPage() const { return m_isSetPage; }
    void setIsSetPage(bool on) { m_isSetPage = on; }
    bool isMessageCenter() const { return m_isMessageCenter; }
    void setIsMessageCenter(bool on) { m_isMessageCenter = on; }
    bool isAccountPage() const { return m_isAccountPage; }
    void setIsAccountPage(bool on) { m_isAccountPage = on; }

    // Unseen order notices.
    qint64 badgeNumber() const { return m_badgeNumber; }
    void setBadgeNumber(qint64 badgeNumber);

    // The screen that appeared last (held weakly).
    KmrBaseController *refDelegate() const { return m_refDelegate; }
    void setRefDelegate(KmrBaseController *screen) { m_refDelegate = screen; }
    // A screen about to come on screen: it becomes refDelegate, and the five page flags follow from
    // its role (so after any appearance at most one is true).
    void screenWillAppear(KmrBaseController *screen, ScreenRole role) override;

    // Order-list marks.
    bool palyHas() const { return m_palyHas; }
    void setPalyHas(bool on) { m_palyHas = on; }
    bool haved() const { return m_haved; }
    void setHaved(bool on) { m_haved = on; }

    // The stored shop dictionary: read by the first call that finds one, then kept for the life of
    // the process (also across a later sign-in); nothing while none is stored.
    std::optional<JsonValue> shopInfo();
    // Forgets the kept copy (a sign-in or sign-out), so the next read takes the stored one.
    void clearShopInfo() { m_shopInfo.reset(); }

signals:
    void badgeNumberChanged();

private:
    void pushFromNotice(ViewController *screen);
    // "shop.upload_push_token" with the id, while a shop id and session are stored.
    void sendPushToken(const QString &registrationId);
    // The first screen: sign-in without a stored session, else the home.
    void chooseFirstScreen();
    // A notice past the session and first-screen tests, by its action.
    void routeNotice(const JPushInfo &info, bool background);
    static std::optional<JPushInfo> noticeFromText(const QVariant &text);
    // A session is stored.
    static bool signedIn();

    Platform m_platform;
    QMetaObject::Connection m_memoryWarnings;
    QMetaObject::Connection m_dialByHand;
    Qt::ApplicationState m_applicationState = Qt::ApplicationInactive;
    bool m_inBackground = false;
    qint64 m_iconBadgeNumber = 0;
    QVariantList m_scheduledLocal;

    Navigator *m_window = nullptr;
    bool m_hasNet = false;
    std::optional<QString> m_netType;
    std::optional<QString> m_lan;
    std::optional<QString> m_lon;
    std::optional<QString> m_city;
    bool m_isUpLoadToken = false;
    bool m_pushUnregistered = false; // a sign-out ended the push registration
    bool m_pushRenewed = false;      // a refused binding renewed it since the sign-in
    bool m_isListPage = false;
    bool m_isFirstPage = false;
    bool m_isSetPage = false;
    bool m_isMessageCenter = false;
    bool m_isAccountPage = false;
    qint64 m_badgeNumber = 0;
    QPointer<KmrBaseController> m_refDelegate;
    bool m_palyHas = false;
    bool m_haved = false;
    std::optional<JsonValue> m_shopInfo;
};
