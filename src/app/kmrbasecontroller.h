#pragma once

#include "buttons.h"
#include "qvoperation.h"
#include "records.h"
#include "screenpresence.h"
#include "viewcontroller.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ActionButton;
class BarButton;
class ReachabilityMonitor;

// Base of every screen: the bar look and back button, the progress indicator, the reachability
// watch, the action-button factory, the default request callbacks (failure toast, re-login alert)
// and the report to the application delegate that a screen is about to appear.
//
// A screen is this class's subclass plus one QML file, <ClassName>View.qml in its library's qml/
// folder, that only lays out and binds. The sign-in screen (LoginPage) is the example to copy:
//
//   class FeedbackController : public KmrBaseController {
//       Q_OBJECT
//       QML_ELEMENT
//       Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)  // state the view shows
//       Q_PROPERTY(FeedbackFrames frames READ frames NOTIFY framesChanged)    // geometry, one gadget
//   public:
//       FeedbackController() { setRole(...); }  // only the six singled-out screens set a role
//       static FeedbackFrames framesFor(const DeviceProfile &device);        // pure, tests call it
//       void viewDidLoad() override;            // calls KmrBaseController::viewDidLoad()
//       Q_INVOKABLE void click(int tag);        // user actions, named as the screen's texts name them
//       void opSuccess(const QVariant &result) override;
//   };
//
//   // FeedbackControllerView.qml: constant look (colours, fonts, paddings, placeholders, icon
//   // names) lives here or in KmrLayout; the screen is required, so no binding needs a null guard.
//   ScreenView {
//       id: view
//       readonly property FeedbackController page: view.screen as FeedbackController
//       TextArea { x: view.page.frames.text.x; ...; placeholderText: "请输入..."; color: "#333333" }
//   }
//
// - Registration: the library's init function registers every screen,
//   ScreenRegistry::add<FeedbackController>("ShopCentre"); the registry gives the view's URL, makes
//   screens by name with named arguments (refusing a name the screen does not declare), and the view
//   test loads every registered view by itself.
// - viewDidLoad runs baseLoad() (the base's load steps); a screen that sets itself up without them
//   overrides viewDidLoad and does not call the base's. viewWillAppear overrides call the base's
//   (the appear steps run on every screen). The Navigator calls the hooks, never QML.
// - Requests: set the HUD first (with the network down the failure arrives inside executeOp()),
//   then setOperation(op) and op->executeOp(). Only the current request's answer is applied: a
//   callback checks isCurrentAnswer() (the base's opFail does) or, for a paged list, PagedList's
//   applyPage()/applyFailure(), which drop older answers. While the HUD is up the view takes no
//   taps; an action that must not run twice also returns while its request runs.
// - Lists: RecordListModel (rows of records, roles by field name), PagedList for paged loading and
//   PagedListView in QML.
// - A closed screen is deleted soon after; a late answer reaches nothing.
// - Navigation: push()/pop() on the screen's own stack, or AppDelegate::appDeg()->window().
class KmrBaseController : public ViewController, public QvOperationDelegate
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hud READ HUD WRITE setHUD NOTIFY hudChanged)
    Q_PROPERTY(
        QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(BarButton *navigationLeft READ navigationLeft NOTIFY navigationItemsChanged)
    Q_PROPERTY(BarButton *navigationRight READ navigationRight NOTIFY navigationItemsChanged)
    Q_PROPERTY(QString navigationBarImage READ navigationBarImage NOTIFY navigationBarLookChanged)

public:
    static const QString SignedInElsewhereText; // "您的帐号在别地方登录了,请重新登录" (20027)
    static const QString SessionExpiredText;    // "登录会话过期，请重新登录" (20026)
    static const QString NetworkProblemText;    // "网络连接出现问题"
    static const QString BackImage;             // "ic_back.png"

    explicit KmrBaseController(QObject *parent = nullptr);
    ~KmrBaseController() override;

    // What this screen is to the load steps and the notice routing (set in the constructor).
    ScreenRole role() const { return m_role; }
    // Whether it is a tab root (which gets no back button).
    bool isTabRoot() const;

    // The current request; a new one replaces it (the old one runs on, its answer still comes here).
    std::shared_ptr<QvOperation> operation() const { return m_operation; }
    void setOperation(std::shared_ptr<QvOperation> operation);

    // The progress indicator: made by the load steps; before that (and on screens that skip them)
    // showing it does nothing.
    bool HUD() const { return m_hud; }
    void setHUD(bool shown);
    bool hasHUD() const { return m_hasHUD; }

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    BarButton *navigationLeft() const { return m_navigationLeft; }
    BarButton *navigationRight() const { return m_navigationRight; }
    QString navigationBarImage() const { return m_navigationBarImage; }

    // Lifecycle: viewDidLoad runs baseLoad(); viewWillAppear runs the appear steps.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The load steps, in order: the HUD; the grey background (not on the sign-in screen); the bar
    // look; the back button (not on the three tab roots); the reachability watch; the monitor's start.
    virtual void baseLoad();

    // Bar look: "status_bar64.png" ("status_bar44.png" on systems before 7), title white 18.
    void setNavBarImage();
    // Bar buttons from customButton; an empty text removes the button.
    void setNavigationLeft(const QString &text, ButtonModel::Action action);
    void setNavigationRight(const QString &text, ButtonModel::Action action);
    // A bar button: an image name ending in "png" at 22 x 22, else a white 14-point title.
    BarButton *customButton(const QString &text, ButtonModel::Action action);
    // The action button at the vertical position y (frame by the device's size class).
    ActionButton *buttonString(const QString &title, qreal y, ButtonModel::Action action);
    void setStatusBarStyle(int style);

    // The back button: pops this screen's stack, animated.
    Q_INVOKABLE virtual void backClick();

    // A report of the reachability monitor.
    virtual void didChangeNetworkReachability(ReachabilityMonitor *monitor);

    // Request callbacks: opFail hides the HUD and shows a message as a 2-second toast; session errors
    // (20026, 20027) raise the re-login alert, then opFail(nothing) runs on the screen itself.
    void opFail(const std::optional<QString> &message) override;
    void opFailForErrorCode(qint64 code) override;
    // The re-login alert for 20026 (with the given text) and 20027; nothing for other codes.
    static void raiseReloginAlert(qint64 code, const QString &expiredText = SessionExpiredText);

    // A pushed notice (or nothing) for the screen that appeared last; the base does nothing.
    virtual void refershO2OTip(const std::optional<JPushInfo> &info);

    // A toast over this screen ("center"); nothing shows "请求返回异常".
    void makeToast(const std::optional<QString> &message, double seconds = 2.0);

    // Navigation from this screen: on its own stack. A screen that has left its stack navigates no
    // more (the new screen is deleted). Answers whether it happened.
    bool push(ViewController *screen, bool animated = true);
    bool pop(bool animated = true);

signals:
    void hudChanged();
    void backgroundColorChanged();
    void navigationItemsChanged();
    void navigationBarLookChanged();

protected:
    void setRole(ScreenRole role) { m_role = role; }

    // Whether the request answering now (QvOperation::answering()) is this screen's current one, or
    // no request is answering. A screen applies only its current request's answer; the base's
    // failure callback ignores the others too.
    bool isCurrentAnswer() const;

    // A screen that has left the window stops watching the network.
    void willRetire() override;

private:
    ScreenRole m_role = ScreenRole::Plain;
    std::shared_ptr<QvOperation> m_operation;
    QMetaObject::Connection m_reachabilityWatch;
    bool m_hud = false;
    bool m_hasHUD = false;
    QColor m_backgroundColor = QColor(Qt::white);
    BarButton *m_navigationLeft = nullptr;
    BarButton *m_navigationRight = nullptr;
    QString m_navigationBarImage;
};
