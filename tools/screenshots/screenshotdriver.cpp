/*
 * Drives the client's window through a fixed list of steps and saves screenshots along the way.
 * Each step has a description, an action, a condition that says its screen is showing, and an
 * optional file name. start begins the first step. beginStep runs the step's action and starts a
 * timer, and poll, on each tick, waits until the condition holds and the window is at rest, saves
 * the last grab and begins the next step. A failed action, a step that finds no rest within 30
 * seconds, or a failed save prints the step's description and exits with 2; once the last step is
 * done, the event loop exits with 0. The steps share the navigator and must run in their listed
 * order, because each acts on whatever screen the one before left on top.
 */
#include "screenshotdriver.h"

#include "addorderpage.h"
#include "appdelegate.h"
#include "feedbackcontroller.h"
#include "historyviewcontroller.h"
#include "kmrlistorderpage.h"
#include "kmrsendorderpage.h"
#include "kmrsettingpage.h"
#include "kmrswitchcourierspage.h"
#include "loginpage.h"
#include "messagecentercontroller.h"
#include "myaccountcontroller.h"
#include "navigator.h"
#include "orderinfopage.h"
#include "orderlistview.h"
#include "ordersearchcontroller.h"
#include "pagedlist.h"
#include "qvoperation.h"
#include "rechargepage.h"
#include "recordlistmodel.h"
#include "screenregistry.h"
#include "searchresultcontroller.h"
#include "todaycountviewcontroller.h"
#include "vxpageviewcontroller.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>

namespace {

// Timer interval and the amount each poll adds to the waited time. With the 30000 ms limit below,
// a step fails on its 201st poll (30150 > 30000), not its 200th (30000 is not greater).
constexpr int PollMs = 150;
constexpr int StepTimeoutMs = 30000;

// Returns nullptr both when there is no navigator and when the top screen is of another type, so
// conditions can call it on every poll without checking the screen first.
template <class Screen> Screen *top(Navigator *navigator)
{
    return navigator ? qobject_cast<Screen *>(navigator->topScreen()) : nullptr;
}

// Every item of the window, its overlay included.
QList<QQuickItem *> allItems(QQuickWindow *window)
{
    // Breadth first, so parents come before their children and siblings keep their child order.
    // Hidden items are included; callers that care about visibility check it themselves.
    QList<QQuickItem *> items;
    QList<QQuickItem *> pending = {window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        items.append(item);
        pending.append(item->childItems());
    }
    return items;
}

// A page of the statistics screen.
template <class Page> Page *statsPage(Navigator *navigator, int index)
{
    // value() gives nullptr for an index past the pager's pages, and qobject_cast gives nullptr
    // for a page of another type, so a condition just sees false until the page exists.
    auto *pager = top<VxPageViewController>(navigator);
    return pager ? qobject_cast<Page *>(pager->viewControllers().value(index)) : nullptr;
}

bool requestDone(KmrBaseController *screen)
{
    // A screen that never started an operation counts as done; a null screen never does.
    return screen && (!screen->operation() || !screen->operation()->isRunning());
}

} // namespace

// The step list is built here, so the navigator it captures must already exist when the driver is
// made. The timer stays idle until start.
ScreenshotDriver::ScreenshotDriver(QQuickWindow *window, QString dir, QString phone, QString password)
    : m_window(window), m_dir(std::move(dir)), m_phone(std::move(phone)), m_password(std::move(password))
{
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &ScreenshotDriver::poll);
    m_steps = steps();
}

QStringList ScreenshotDriver::files() const
{
    // Screenshot names in step order; steps that only move between screens have no file and are
    // skipped.
    QStringList list;
    for (const Step &step : m_steps)
        if (!step.file.isEmpty())
            list.append(step.file);
    return list;
}

void ScreenshotDriver::start()
{
    // beginStep increments before it reads, so -1 makes it start at step 0; calling start again
    // restarts the list from the beginning.
    m_index = -1;
    beginStep();
}

Navigator *ScreenshotDriver::navigator() const
{
    return AppDelegate::appDeg()->window();
}

QQuickItem *ScreenshotDriver::item(const QString &objectName) const
{
    // The first visible match in breadth-first order, so a hidden item with the same name, such as
    // a page not shown, cannot take the tap.
    for (QQuickItem *item : allItems(m_window)) {
        if (item->objectName() == objectName && item->isVisible())
            return item;
    }
    return nullptr;
}

// Sends press and release straight to the window at the item's centre in scene coordinates,
// synchronously, with no time between them. Returns false only when no visible item has the name.
bool ScreenshotDriver::tap(const QString &objectName)
{
    QQuickItem *target = item(objectName);
    if (!target)
        return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const QPointF global = m_window->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &release);
    return true;
}

bool ScreenshotDriver::type(const QString &objectName, const QString &text)
{
    // The tap gives the field focus first; the text then goes to whatever object holds focus, as
    // an input method's committed string, the way typed text would arrive. Fails when the item is
    // missing or nothing took focus.
    if (!tap(objectName) || !m_window->focusObject())
        return false;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(m_window->focusObject(), &commit);
    return true;
}

QList<ScreenshotDriver::Step> ScreenshotDriver::steps()
{
    // The lambdas below capture this pointer now, not the navigator at the time they run.
    Navigator *nav = navigator();
    // Used as the action of the first step and as the condition of steps whose action shows its
    // result at once; rest detection alone then decides when to grab.
    auto always = [] { return true; };
    QList<Step> list;

    // The sign-in screen; on a first start the intro pages lie over it: they go as a user sends them.
    list.append({QStringLiteral("the sign-in screen"), always,
                 [nav] { return nav->rootKind() == Navigator::RootKind::SignIn && top<LoginPage>(nav); }});
    // Dismisses the intro only when it is showing. The action relies on the previous condition
    // having found the sign-in screen on top.
    list.append({QStringLiteral("the sign-in screen without the intro pages"),
                 [nav] {
                     if (top<LoginPage>(nav)->introVisible())
                         top<LoginPage>(nav)->dismissIntro();
                     return true;
                 },
                 [nav] { return top<LoginPage>(nav) && !top<LoginPage>(nav)->introVisible(); }, QStringLiteral("signin.png")});
    // The registration's first step, with the captcha picture from the service.
    list.append({QStringLiteral("the registration"),
                 [nav] {
                     // Any screen on top other than the sign-in screen satisfies the condition, so
                     // it holds once the registration is pushed.
                     top<LoginPage>(nav)->registerClick();
                     return true;
                 },
                 [nav] { return nav->topScreen() && !top<LoginPage>(nav); }, QStringLiteral("register.png")});
    // Signing in through the sign-in screen's own action.
    list.append({QStringLiteral("signing in"),
                 [this, nav] {
                     // Leaves the registration without animation. If the sign-in screen is not
                     // then on top, the action returns false and the step fails before typing
                     // anything.
                     nav->pop(false);
                     LoginPage *signIn = top<LoginPage>(nav);
                     if (!signIn)
                         return false;
                     signIn->setTextName(m_phone);
                     signIn->setTextPwd(m_password);
                     signIn->loginClick();
                     return true;
                 },
                 [nav] { return nav->rootKind() == Navigator::RootKind::Home; }, QStringLiteral("home.png")});

    // The order list with the demo orders, then the detail of its first order with a receiver (else
    // the first), so that it shows every part.
    auto pendingRows = [nav]() -> RecordListModel * {
        // Null while the order list is not on top or its list view is not built yet, so the
        // conditions that use it wait instead of dereferencing.
        auto *list = top<KmrListOrderPage>(nav);
        return list && list->listView() ? list->listView()->leftData()->model() : nullptr;
    };
    list.append({QStringLiteral("the order list"),
                 [nav] {
                     // The condition waits for rows, so the demo orders must have loaded before
                     // the shot.
                     nav->tabTapped(1);
                     return true;
                 },
                 [pendingRows] { return pendingRows() && pendingRows()->count() > 0; },
                 QStringLiteral("orders.png")});
    list.append({QStringLiteral("an order's detail"),
                 [nav, pendingRows] {
                     RecordListModel *rows = pendingRows();
                     // Falls back to row 0 when no row has a receiver. For rows whose phones are
                     // "无", empty and a number, shown becomes 2.
                     int shown = 0;
                     for (int row = 0; row < rows->count(); ++row) {
                         const QString phone = rows->at<OrderList>(row).receive_phone.text();
                         if (!phone.isEmpty() && phone != QStringLiteral("无")) {
                             shown = row;
                             break;
                         }
                     }
                     // The condition waits for the detail's own loaded flag, not only for the page
                     // being on top.
                     top<KmrListOrderPage>(nav)->listView()->rowClick(0, shown,
                                                                      rows->at<OrderList>(shown).order_id.text());
                     return true;
                 },
                 [nav] { return top<OrderInfoPage>(nav) && top<OrderInfoPage>(nav)->loaded(); },
                 QStringLiteral("order-detail.png")});

    // The send tab in both modes, with a few typed fields, and the off-line form's address picker for
    // a receiver with two addresses.
    list.append({QStringLiteral("the send tab"),
                 [nav] {
                     nav->selectTab(0);
                     return true;
                 },
                 [nav] {
                     // Waits until the send page has built its modes, has not been switched, and
                     // its platform view has titles, so the tabs of the mode are drawn.
                     auto *send = top<KmrSendOrderPage>(nav);
                     return send && send->modesBuilt() && !send->switchPage() &&
                            !send->platView()->titles().isEmpty();
                 }});
    list.append({QStringLiteral("the send tab's platform mode"),
                 [nav] {
                     auto *send = top<KmrSendOrderPage>(nav);
                     SendOrderView *rows = send->listView();
                     // Adds an input row before row 0 is filled; the values are set on the row's
                     // fields directly rather than typed.
                     send->addInput();
                     rows->setOrderId(0, QStringLiteral("635997934301"));
                     rows->setOrderMoney(0, QStringLiteral("36.5"));
                     rows->IsCollect(0);
                     return true;
                 },
                 always, QStringLiteral("send-platform.png")});
    list.append({QStringLiteral("the off-line form's address picker"),
                 [nav] {
                     auto *send = top<KmrSendOrderPage>(nav);
                     // The phone is set last. The condition then waits for the picker to exist
                     // rather than for the form.
                     send->switchPlat();
                     OffLineView *form = send->offLineView();
                     form->setMoney(QStringLiteral("42"));
                     form->setMark(QStringLiteral("放前台"));
                     form->setPhone(QStringLiteral("13612345678"));
                     return true;
                 },
                 [nav] { return top<KmrSendOrderPage>(nav) && top<KmrSendOrderPage>(nav)->offLineView()->picker(); },
                 QStringLiteral("send-picker.png")});
    list.append({QStringLiteral("the off-line form"),
                 [nav] {
                     // Closing the picker is the whole action; the condition waits until the form
                     // no longer has one.
                     top<KmrSendOrderPage>(nav)->offLineView()->picker()->closePage(2);
                     return true;
                 },
                 [nav] { return top<KmrSendOrderPage>(nav) && !top<KmrSendOrderPage>(nav)->offLineView()->picker(); },
                 QStringLiteral("send-offline.png")});

    // The message centre, as the settings tab opens it.
    list.append({QStringLiteral("the message centre"),
                 [nav] {
                     // Made by name through the registry; an unregistered name makes the action
                     // return false and the step fail. The tab is selected before the push, and
                     // the push's result becomes the action's result.
                     ViewController *messages = ScreenRegistry::create(QStringLiteral("MessageCenterController"));
                     if (!messages)
                         return false;
                     messages->setHidesBottomBarWhenPushed(true);
                     nav->selectTab(2);
                     return nav->pushOnTab(2, messages, false);
                 },
                 [nav] {
                     auto *messages = top<MessageCenterController>(nav);
                     return messages && messages->messages()->model()->count() > 0;
                 },
                 QStringLiteral("messages.png")});

    // The settings tab, the balance screen as its shortcut opens it with the date picker its day
    // opens, and the top-up page with 300元 chosen, as the balance screen's "充值" opens it.
    list.append({QStringLiteral("the settings tab"),
                 [nav] {
                     // Removes the message centre from tab 2's stack so the settings page is on
                     // top again. A non-empty shop name shows that the page has loaded.
                     nav->popToRoot(false);
                     nav->selectTab(2);
                     return true;
                 },
                 [nav] { return top<KmrSettingPage>(nav) && !top<KmrSettingPage>(nav)->shopName().isEmpty(); },
                 QStringLiteral("settings.png")});
    list.append({QStringLiteral("the balance screen"),
                 [nav] {
                     // The balance text being non-empty shows that the balance has arrived.
                     top<KmrSettingPage>(nav)->click(8);
                     return true;
                 },
                 [nav] {
                     auto *balance = top<MyAccountController>(nav);
                     return balance && !balance->balanceText().isEmpty();
                 },
                 QStringLiteral("balance.png")});
    // Taps the QML item by object name; if it is not visible, tap returns false and the step
    // fails.
    list.append({QStringLiteral("the balance screen's date picker"),
                 [this] { return tap(QStringLiteral("daySelector")); },
                 [nav] { return top<MyAccountController>(nav) && top<MyAccountController>(nav)->dayPicker()->isOpen(); },
                 QStringLiteral("balance-picker.png")});
    // No file: this step only closes the picker, so that the next step's click reaches the balance
    // screen and not the picker.
    list.append({QStringLiteral("the balance screen's date picker cancelled"),
                 [this] { return tap(QStringLiteral("pickerCancel")); },
                 [nav] { return top<MyAccountController>(nav) && !top<MyAccountController>(nav)->dayPicker()->isOpen(); }});
    list.append({QStringLiteral("the top-up page"),
                 [nav] {
                     top<MyAccountController>(nav)->click(2);
                     return true;
                 },
                 [nav] { return top<RechargePage>(nav) != nullptr; }});
    list.append({QStringLiteral("the top-up page with 300元"),
                 [nav] {
                     top<RechargePage>(nav)->clickBtn(2);
                     return true;
                 },
                 always, QStringLiteral("recharge.png")});

    // The statistics screen as the settings tab opens it: today's page, then the history page chosen
    // by its segment, with the date picker its first day opens.
    list.append({QStringLiteral("today's statistics"),
                 [nav] {
                     // Pops the balance and top-up screens off tab 2 before pushing the
                     // statistics. The condition needs both the table shown and the page's request
                     // finished, so the shot has data.
                     nav->popToRoot(false);
                     ViewController *statistics = ScreenRegistry::create(QStringLiteral("VxPageViewController"));
                     return statistics && nav->pushOnTab(2, statistics, false);
                 },
                 [nav] {
                     auto *today = statsPage<TodayCountViewController>(nav, 0);
                     return today && today->tableShown() && requestDone(today);
                 },
                 QStringLiteral("statistics-today.png")});
    // The history page is index 1 of the same pager; the step waits for it to be on show with its
    // request finished.
    list.append({QStringLiteral("the history statistics"),
                 [this] { return tap(QStringLiteral("segment1")); },
                 [nav] {
                     auto *history = statsPage<HistoryViewController>(nav, 1);
                     return history && history->isOnShow() && requestDone(history);
                 },
                 QStringLiteral("statistics-history.png")});
    list.append({QStringLiteral("the history statistics' date picker"),
                 [this] { return tap(QStringLiteral("startButton")); },
                 [nav] {
                     auto *history = statsPage<HistoryViewController>(nav, 1);
                     return history && history->dayPicker()->isOpen();
                 },
                 QStringLiteral("statistics-picker.png")});
    list.append({QStringLiteral("the history statistics' date picker cancelled"),
                 [this] { return tap(QStringLiteral("pickerCancel")); },
                 [nav] {
                     auto *history = statsPage<HistoryViewController>(nav, 1);
                     return history && !history->dayPicker()->isOpen();
                 }});

    // The order search as the list tab's search button opens it, with the date picker its start day
    // opens, then with the week before today as its range, then its results.
    list.append({QStringLiteral("the order search"),
                 [nav] {
                     // Switches to the list tab first and then pops that tab's stack, which drops
                     // the order detail pushed there earlier.
                     nav->tabTapped(1);
                     nav->popToRoot(false);
                     auto *orders = top<KmrListOrderPage>(nav);
                     if (!orders)
                         return false;
                     orders->searchBtnClick();
                     return true;
                 },
                 [nav] { return top<OrderSearchController>(nav) != nullptr; }});
    list.append({QStringLiteral("the order search's date picker"),
                 [this] { return tap(QStringLiteral("startButton")); },
                 [nav] { return top<OrderSearchController>(nav) && top<OrderSearchController>(nav)->dayPicker()->isOpen(); },
                 QStringLiteral("search-picker.png")});
    list.append({QStringLiteral("the order search with a week's range"),
                 [nav] {
                     // Six days back, so with today included the range covers seven days. The date
                     // goes to the picker as ISO text (yyyy-MM-dd).
                     const QDate weekAgo = QDate::currentDate().addDays(-6);
                     top<OrderSearchController>(nav)->dayPicker()->confirm(weekAgo.toString(Qt::ISODate));
                     return true;
                 },
                 [nav] { return top<OrderSearchController>(nav) && !top<OrderSearchController>(nav)->dayPicker()->isOpen(); },
                 QStringLiteral("search.png")});
    list.append({QStringLiteral("the search results"),
                 [nav] {
                     top<OrderSearchController>(nav)->click(5);
                     return true;
                 },
                 [nav] {
                     // Waits for at least one result row, so the shot shows results rather than an
                     // empty list.
                     auto *results = top<SearchResultController>(nav);
                     return results && results->results()->model()->count() > 0;
                 },
                 QStringLiteral("search-results.png")});

    // The courier list, as the off-line form's courier line opens it on the send tab.
    list.append({QStringLiteral("the courier list"),
                 [nav] {
                     // Pushed on tab 0 without animation; the condition waits until the list holds
                     // couriers.
                     ViewController *couriers = ScreenRegistry::create(QStringLiteral("KmrSwitchCouriersPage"));
                     if (!couriers)
                         return false;
                     couriers->setHidesBottomBarWhenPushed(true);
                     nav->selectTab(0);
                     return nav->pushOnTab(0, couriers, false);
                 },
                 [nav] {
                     auto *couriers = top<KmrSwitchCouriersPage>(nav);
                     return couriers && couriers->couriers()->count() > 0;
                 },
                 QStringLiteral("couriers.png")});

    // The feedback screen as the settings tab opens it, with an opinion typed into its text view.
    list.append({QStringLiteral("the feedback screen"),
                 [nav] {
                     // Pops the courier list off tab 0, the tab still current, before switching to
                     // tab 2 and pushing the feedback screen there.
                     nav->popToRoot(false);
                     nav->selectTab(2);
                     ViewController *feedback = ScreenRegistry::create(QStringLiteral("FeedBackController"));
                     if (!feedback)
                         return false;
                     feedback->setHidesBottomBarWhenPushed(true);
                     return nav->pushOnTab(2, feedback, false);
                 },
                 [nav] { return top<FeedBackController>(nav) != nullptr; }});
    list.append({QStringLiteral("the feedback screen with typed text"),
                 [this] { return type(QStringLiteral("tf_input"), QStringLiteral("希望晚上十点以后也能发单，谢谢！")); },
                 [nav] {
                     auto *feedback = top<FeedBackController>(nav);
                     // Checking the end of the text shows that the whole committed string reached
                     // the screen, not only part of it.
                     return feedback && feedback->text().endsWith(QStringLiteral("谢谢！"));
                 },
                 QStringLiteral("feedback.png")});

    // The add-on order, as the "追加订单" button of an accepted order's row in the order list opens
    // it, with a few typed fields.
    list.append({QStringLiteral("the order list again"),
                 [nav] {
                     // The first pop clears the feedback screen from tab 2; after switching, the
                     // second clears the search screens left on tab 1.
                     nav->popToRoot(false);
                     nav->tabTapped(1);
                     nav->popToRoot(false);
                     return true;
                 },
                 [pendingRows] { return pendingRows() && pendingRows()->count() > 0; }});
    list.append({QStringLiteral("the add-on order"),
                 [nav, pendingRows] {
                     RecordListModel *rows = pendingRows();
                     // Takes the first row that matches all three fields; clickBtn is expected to
                     // push the add-on page. If no row matches, the check below finds no add-on
                     // page and the step fails.
                     for (int row = 0; row < rows->count(); ++row) {
                         const OrderList order = rows->at<OrderList>(row);
                         if (order.order_status.text() == QLatin1String("20") && order.is_retry == 2 &&
                             order.courier_id.text() != QLatin1String("0")) {
                             top<KmrListOrderPage>(nav)->listView()->clickBtn(0, row, order.order_id.text());
                             break;
                         }
                     }
                     auto *addOn = top<AddOrderPage>(nav);
                     if (!addOn)
                         return false;
                     OffLineView *form = addOn->offLineView();
                     form->setPhone(QStringLiteral("0755321"));
                     form->setMoney(QStringLiteral("25"));
                     form->daiClick();
                     form->setAddressText(QStringLiteral("深圳市南山区海德三道126号"));
                     return true;
                 },
                 always, QStringLiteral("add-order.png")});
    return list;
}

void ScreenshotDriver::beginStep()
{
    // Incremented before the bounds check; once past the last step, the event loop exits with 0
    // and no timer is started.
    ++m_index;
    if (m_index >= m_steps.size()) {
        QCoreApplication::exit(0);
        return;
    }
    const Step &step = m_steps.at(m_index);
    if (!step.act()) {
        fail(QStringLiteral("could not be taken"));
        return;
    }
    // Clearing the last grab means rest must be seen afresh in this step, with two new grabs, so
    // an image from the previous screen can never be saved.
    m_waitedMs = 0;
    m_lastGrab = QImage();
    m_timer.start();
}

bool ScreenshotDriver::atRest()
{
    // Any operation still running in the client means a request is in flight.
    if (QvOperation::runningCount() > 0)
        return false;
    for (QQuickItem *item : allItems(m_window)) {
        // 2 is the value of Image.Loading in QML's Image status; an image still loading would show
        // blank.
        constexpr int Loading = 2; // Image.Loading
        if (item->inherits("QQuickImage") && item->property("status").toInt() == Loading)
            return false;
        // A stack view is busy during a push or pop transition.
        if (item->inherits("QQuickStackView") && item->property("busy").toBool())
            return false;
    }
    // Nothing moves: two grabs a poll apart are alike.
    const QImage grab = m_window->grabWindow();
    // The first call after beginStep has no earlier grab and so returns false; a step therefore
    // takes at least two polls (300 ms) once its condition holds.
    const bool alike = !m_lastGrab.isNull() && grab == m_lastGrab;
    m_lastGrab = grab;
    return alike;
}

void ScreenshotDriver::poll()
{
    m_waitedMs += PollMs;
    const Step &step = m_steps.at(m_index);
    // Short-circuit: while the condition is false, atRest is not called and no grab is taken, so
    // the grabs compared are always taken with the step's screen showing.
    if (!step.shown() || !atRest()) {
        if (m_waitedMs > StepTimeoutMs) {
            m_timer.stop();
            fail(QStringLiteral("did not come to rest in %1 seconds").arg(StepTimeoutMs / 1000));
        }
        return;
    }
    // Stops the timer before saving, so a slow save cannot let another tick run this step again.
    m_timer.stop();
    if (!step.file.isEmpty()) {
        const QString path = QDir(m_dir).filePath(step.file);
        // The saved image is the one atRest just found equal to the grab before it; QImage picks
        // the format from the file's extension.
        if (!m_lastGrab.save(path)) {
            fail(QStringLiteral("could not be saved as %1").arg(path));
            return;
        }
        QTextStream(stdout) << "saved " << path << Qt::endl;
    }
    // Goes on at once to the next step, whose action acts on the screen this one left.
    beginStep();
}

void ScreenshotDriver::fail(const QString &why)
{
    // m_index is always valid here: fail is called only from beginStep after its bounds check, or
    // from poll. exit(2) makes exec return 2, which main passes on as the exit code.
    QTextStream(stderr) << "screenshots: " << m_steps.at(m_index).what << ": " << why << Qt::endl;
    QCoreApplication::exit(2);
}
