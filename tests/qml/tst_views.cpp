// Every QML view, loaded offscreen with its screen object: the shell while the Navigator goes
// through its roots, stacks, tabs, child screens, toast and alerts, and each screen's own view.
// Any QML warning fails the test.
// Every screen is in the screen registry, so each one's view is loaded without a list kept here.

#include "alertviewutil.h"
#include "appdelegate.h"
#include "dialalertutil.h"
#include "fake_keyboard.h"
#include "fake_reachability.h"
#include "homepage.h"
#include "isolatedstate.h"
#include "keyboardbar.h"
#include "kmrlistorderpage.h"
#include "messagealertutil.h"
#include "navigationstack.h"
#include "navigator.h"
#include "orderinfopage.h"
#include "orderlistview.h"
#include "pagedlist.h"
#include "recordlistmodel.h"
#include "screenregistry.h"
#include "shopapp.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "toastservice.h"
#include "userdefaults.h"
#include "waituntil.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const bool fromQml =
        category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
        category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qt.quick")) ||
        message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml"));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        g_warnings.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void warningsAreCaught();
    void shellMirrorsTheNavigator();
    void everyScreenViewLoads_data();
    void everyScreenViewLoads();
    void pagedListMirrorsAndReportsPulls();
    void orderViewsShowTheirContent();
    void settingsViewMadeBeforeTheLoadShowsTheRows();
    void doneBarLiesOverEveryScreenOfTheHome();

private:
    void collectEngineWarnings(QQmlEngine *engine);
    QQuickWindow *createShell(QQmlEngine *engine);
    // The item of the stack mirror whose stack is the given one, if the shell shows it.
    QQuickItem *mirrorOf(QQuickWindow *window, NavigationStack *stack);

    IsolatedState m_state;
    std::unique_ptr<FakeReachability> m_reachability;
};

void TestViews::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    shopAppInit();
    shopOrdersInit();
    shopCentreInit();
    QVERIFY(m_state.isValid());
}

void TestViews::init()
{
    g_warnings.clear();
    m_reachability = std::make_unique<FakeReachability>(ReachabilityMonitor::WiFi);
    ReachabilityMonitor::setShared(m_reachability.get());
    AppDelegate::reset();
    ToastService::reset();
    AlertViewUtil::reset();
    MessageAlertUtil::reset();
    DialAlertUtil::reset();
}

void TestViews::cleanup()
{
    AppDelegate::reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ReachabilityMonitor::setShared(nullptr);
    m_reachability.reset();
}

void TestViews::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void TestViews::collectEngineWarnings(QQmlEngine *engine)
{
    connect(engine, &QQmlEngine::warnings, this, [](const QList<QQmlError> &errors) {
        for (const QQmlError &e : errors)
            g_warnings.append(e.toString());
    });
}

QQuickWindow *TestViews::createShell(QQmlEngine *engine)
{
    shopAppSetUpEngine(engine);
    QQmlComponent component(engine, shopAppShellUrl());
    const QVariantMap properties = {
        {QStringLiteral("navigator"), QVariant::fromValue(AppDelegate::appDeg()->window())},
        {QStringLiteral("toast"), QVariant::fromValue(ToastService::instance())},
        {QStringLiteral("reloginAlert"), QVariant::fromValue(AlertViewUtil::sharedManager()->alertView())},
        {QStringLiteral("noticeAlert"), QVariant::fromValue(MessageAlertUtil::sharedManager()->alertView())},
        {QStringLiteral("dialAlert"), QVariant::fromValue(DialAlertUtil::sharedManager()->alertView())},
    };
    QObject *object = component.createWithInitialProperties(properties);
    if (!object)
        qWarning().noquote() << component.errorString();
    return qobject_cast<QQuickWindow *>(object);
}

QQuickItem *TestViews::mirrorOf(QQuickWindow *window, NavigationStack *stack)
{
    QList<QQuickItem *> items;
    QList<QQuickItem *> pending = {window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        items.append(item);
        pending.append(item->childItems());
    }
    for (QQuickItem *item : std::as_const(items)) {
        if (item->metaObject()->indexOfProperty("stack") >= 0 && item->inherits("QQuickStackView") &&
            item->property("stack").value<QObject *>() == stack)
            return item;
    }
    return nullptr;
}

// Every Text item below the root shows its text as plain text (never as markup); gives how many
// were checked, or -1 after a failure has been reported.
int plainTextItems(QQuickItem *root)
{
    int checked = 0;
    QList<QQuickItem *> pending = {root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending.append(item->childItems());
        // A text field's placeholder is the view's own text, set in QML; it has no format to choose.
        if (!item->inherits("QQuickText") || item->inherits("QQuickPlaceholderText"))
            continue;
        constexpr int PlainText = 0; // Text.PlainText
        if (item->property("textFormat").toInt() != PlainText) {
            qWarning("Text showing \"%s\" is not plain text", qPrintable(item->property("text").toString()));
            return -1;
        }
        ++checked;
    }
    return checked;
}

void TestViews::warningsAreCaught()
{
    // The net this test relies on: a broken binding must land in the list.
    QQmlEngine engine;
    collectEngineWarnings(&engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { property int broken: missing.value }", QUrl("qrc:/probe.qml"));
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY(probe);
    QVERIFY(!g_warnings.isEmpty());
}

void TestViews::shellMirrorsTheNavigator()
{
    QQmlEngine engine;
    collectEngineWarnings(&engine);
    std::unique_ptr<QQuickWindow> window(createShell(&engine));
    QVERIFY(window);
    QCOMPARE(window->width(), 375);
    QCOMPARE(window->height(), 667);

    AppDelegate *app = AppDelegate::appDeg();
    Navigator *nav = app->window();

    // The sign-in root with a pushed screen, then popped.
    auto *first = new KmrBaseController;
    first->setTitle(QStringLiteral("<b>first</b>"));
    nav->setSignInRoot(first);
    QQuickItem *mirror = mirrorOf(window.get(), nav->signInStack());
    QVERIFY(mirror);
    QCOMPARE(mirror->property("depth").toInt(), 1);
    auto *second = new KmrBaseController;
    nav->push(second);
    QCOMPARE(mirror->property("depth").toInt(), 2);
    second->setHUD(true);
    nav->presentChild(second, new KmrBaseController);
    QCoreApplication::processEvents();
    nav->pop();
    QCOMPARE(mirror->property("depth").toInt(), 1);
    QVERIFY(waitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }));

    // The home, its tabs, a pushed screen that hides the tab bar, badges.
    app->setBadgeNumber(3);
    HomePage *home = app->showHomePage();
    QCoreApplication::processEvents();
    QCOMPARE(home->badge(1), QStringLiteral("3"));
    auto *pushed = new KmrBaseController;
    nav->setTabBarHidden(pushed, true);
    nav->push(pushed);
    QVERIFY(mirrorOf(window.get(), home->tab(0)));
    QCOMPARE(mirrorOf(window.get(), home->tab(0))->property("depth").toInt(), 2);
    nav->selectTab(2);
    nav->selectTab(1);
    nav->selectTab(0);
    nav->popToRoot();
    pushed = nullptr;

    // Toast and the two alerts, with texts that would be markup.
    ToastService::instance()->makeToast(QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\">") +
                                        QString(400, QLatin1Char('x')));
    ToastService::instance()->makeToast(std::nullopt);
    AlertViewUtil::sharedManager()->alertDialog(KmrBaseController::SessionExpiredText)->show();
    MessageAlertUtil::sharedManager()
        ->alertDialog(QStringLiteral("<h1>text</h1>"), QStringLiteral("title"), QStringLiteral("7"), 2)
        ->show();
    QCoreApplication::processEvents();
    QVERIFY(plainTextItems(window->contentItem()) > 0);
    AlertViewUtil::sharedManager()->alertView()->clickedButtonAtIndex(0);
    MessageAlertUtil::sharedManager()->alertView()->clickedButtonAtIndex(0);

    // A new home, then a sign-in root again: everything of the old roots goes.
    app->showHomePage();
    nav->setSignInRoot(new KmrBaseController);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(mirrorOf(window.get(), nav->signInStack()));

    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

void TestViews::everyScreenViewLoads_data()
{
    QTest::addColumn<QString>("className");
    for (const QString &name : ScreenRegistry::classNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TestViews::everyScreenViewLoads()
{
    QFETCH(QString, className);
    ViewController *made = ScreenRegistry::create(className);
    QVERIFY(made);
    QCOMPARE(made->className(), className);

    // The screen on show in a stack, as the Navigator puts it.
    Navigator *nav = AppDelegate::appDeg()->window();
    nav->setSignInRoot(made);
    QVERIFY(made->isOnShow());
    QVERIFY(made->viewUrl().isValid());

    QQmlEngine engine;
    collectEngineWarnings(&engine);
    shopAppSetUpEngine(&engine);
    QQmlComponent component(&engine, made->viewUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(made)}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    auto *item = qobject_cast<QQuickItem *>(view.get());
    QVERIFY(item);
    item->setSize(QSizeF(375, 603));
    QCoreApplication::processEvents();
    QCOMPARE(view->property("screen").value<QObject *>(), made);
    QVERIFY(plainTextItems(item) >= 0);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

// A drag of the list's content by dy, as a finger makes it.
void drag(QQuickWindow *window, QPoint from, int dy)
{
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, from + QPoint(0, dy * i / steps), 16);
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, dy), 16);
}

void TestViews::pagedListMirrorsAndReportsPulls()
{
    QQmlEngine engine;
    collectEngineWarnings(&engine);
    shopAppSetUpEngine(&engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import ShopApp\n"
                      "Window {\n  id: win\n"
                      "  width: 300; height: 400; visible: true\n"
                      "  required property PagedList pages\n"
                      "  PagedListView {\n"
                      "    objectName: 'list'; anchors.fill: parent; pages: win.pages\n"
                      "    delegate: Text { required property var message_id; width: 300; height: 50\n"
                      "                     text: message_id; textFormat: Text.PlainText }\n"
                      "  }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/pagedlist-probe.qml")));
    PagedList pages(RecordListModel::of<MessageInfo>(), QStringLiteral("暂无消息"),
                    PagedList::EmptyFirstPage::KeepsRows);
    QList<int> asked;
    connect(&pages, &PagedList::loadPage, this, [&asked](int page) { asked.append(page); });
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("pages"), QVariant::fromValue(&pages)}}));
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("list"));
    QVERIFY(list);
    auto *empty = list->findChild<QQuickItem *>(QStringLiteral("emptyText"));
    QVERIFY(empty);

    // An empty first page: the empty text shows; a pull up asks for nothing.
    pages.pullDown();
    QVERIFY(pages.applyPage(QVariant(), 0));
    QVERIFY(empty->isVisible());
    drag(window, QPoint(150, 350), -250);
    QVERIFY(waitUntil([list] { return !list->property("moving").toBool(); }));
    QCOMPARE(asked, QList<int>{1});

    // A pull down asks for page 1.
    drag(window, QPoint(150, 50), 250);
    QVERIFY(waitUntil([&asked] { return asked.size() == 2; }));
    QCOMPARE(asked.last(), 1);
    QVERIFY(pages.headerRefreshing());

    // Twelve rows of two pages: the text goes, the rows show; pulling up at the end asks for page 2.
    QList<MessageInfo> rows;
    for (qint64 id = 1; id <= 12; ++id)
        rows.append(MessageInfo::infoFromDict(JsonValue(JsonObject{{"message_id", id}})));
    QVERIFY(pages.applyPage(QVariant::fromValue(rows), 2));
    QVERIFY(!empty->isVisible());
    QCOMPARE(list->property("count").toInt(), 12);
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    QVERIFY(waitUntil([list] { return list->property("atYEnd").toBool(); }));
    drag(window, QPoint(150, 350), -250);
    QVERIFY(waitUntil([&asked] { return asked.size() == 3; }));
    QCOMPARE(asked.last(), 2);
    QVERIFY(pages.footerRefreshing());
    QVERIFY(plainTextItems(window->contentItem()) > 0);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

// The order list with rows of every kind in its groups and dots on its tabs, and the order detail
// with its three parts: each item binds without a warning and shows plain text.
void TestViews::orderViewsShowTheirContent()
{
    auto order = [](std::initializer_list<std::pair<const char *, JsonValue>> fields) {
        JsonObject object;
        for (const auto &[key, value] : fields)
            object.insert(QString::fromUtf8(key), value);
        return OrderList::infoFromDict(JsonValue(object));
    };
    QList<OrderList> pending;
    for (const char *state : {"10", "20", "30"})
        pending.append(order({{"order_id", JsonValue(state)},
                              {"order_status", state},
                              {"is_retry", JsonValue(qint64(1))},
                              {"platform_id", "9"},
                              {"platform_name", "<b>x</b>"},
                              {"is_collect", "1"},
                              {"address", "<i>深圳</i>"},
                              {"order_sn", "2016110212345678"}}));
    const OrderList finished = order({{"order_id", "7"},
                                      {"order_status", "40"},
                                      {"platform_id", "1"},
                                      {"receive_phone", "13800138000"},
                                      {"create_time", "2016-11-02"},
                                      {"comfirm_time", "2016-11-02"},
                                      {"delivery_time", "2016-11-02"},
                                      {"arrive_time", "2016-11-02"}});

    auto *list = new KmrListOrderPage;
    AppDelegate::appDeg()->window()->setSignInRoot(list);
    OrderListView *listView = list->listView();
    QVERIFY(listView);
    QVERIFY(listView->leftData()->applyPage(QVariant::fromValue(pending), 2));
    QVERIFY(listView->middleData()->applyPage(QVariant::fromValue(QList<OrderList>{finished}), 1));
    list->Biaoji(JPushInfo::infoFromDict(JsonValue(JsonObject{{"action", "shop_finish_order"}})));
    QVERIFY(listView->finishedDot());

    for (ViewController *screen :
         {static_cast<ViewController *>(list), static_cast<ViewController *>(nullptr)}) {
        auto *info = new OrderInfoPage;
        if (!screen) {
            AppDelegate::appDeg()->window()->push(info, false);
            info->opSuccess(QVariant::fromValue(finished));
            QVERIFY(info->loaded());
            screen = info;
        } else {
            delete info;
        }
        QQmlEngine engine;
        collectEngineWarnings(&engine);
        shopAppSetUpEngine(&engine);
        QQmlComponent component(&engine, screen->viewUrl());
        QQuickWindow window;
        window.resize(375, 603);
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen)}}));
        auto *item = qobject_cast<QQuickItem *>(view.get());
        QVERIFY2(item, qPrintable(component.errorString()));
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(375, 603));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QVERIFY(plainTextItems(item) > 5);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
}

// The shell makes a tab root's view before the Navigator loads the screen: what the load sets up
// reaches the view.
void TestViews::settingsViewMadeBeforeTheLoadShowsTheRows()
{
    ViewController *page = ScreenRegistry::create(QStringLiteral("KmrSettingPage"));
    QVERIFY(page);
    QQmlEngine engine;
    collectEngineWarnings(&engine);
    shopAppSetUpEngine(&engine);
    QQmlComponent component(&engine, page->viewUrl());
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(page)}}));
    auto *item = qobject_cast<QQuickItem *>(view.get());
    QVERIFY2(item, qPrintable(component.errorString()));
    item->setSize(QSizeF(375, 603));
    AppDelegate::appDeg()->window()->setSignInRoot(page);
    QCoreApplication::processEvents();
    QStringList texts;
    QList<QQuickItem *> pending = {item};
    while (!pending.isEmpty()) {
        QQuickItem *child = pending.takeFirst();
        pending.append(child->childItems());
        if (child->inherits("QQuickText") && child->isVisible())
            texts.append(child->property("text").toString());
    }
    for (const char *row :
         {"绑定平台", "意见反馈", "客服电话 4005550123", "修改密码", "关于我们", "注销登录"})
        QVERIFY2(texts.contains(QString::fromUtf8(row)), row);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

// The first item below the root (the window's overlay included) with the object name.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> pending = {root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == name)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

// The "完成" bar lies in the window's overlay right above a 216-point keyboard while a screen of
// another tab is on top; "完成" takes the focus and the keyboard away. The sign-in stack has none.
void TestViews::doneBarLiesOverEveryScreenOfTheHome()
{
    FakeKeyboardSource keyboard;
    Platform platform;
    platform.keyboard = &keyboard;
    AppDelegate *app = AppDelegate::appDeg();
    app->setPlatform(platform);
    QQmlEngine engine;
    collectEngineWarnings(&engine);
    std::unique_ptr<QQuickWindow> window(createShell(&engine));
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    Navigator *nav = app->window();
    app->showHomePage();
    nav->selectTab(2);
    auto *pushed = new KmrBaseController;
    pushed->setHidesBottomBarWhenPushed(true);
    QVERIFY(nav->pushOnTab(2, pushed, false));
    QCoreApplication::processEvents();
    QQuickItem *bar = findItem(window->contentItem(), QStringLiteral("keyboardBar"));
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());

    keyboard.show(216);
    QVERIFY(waitUntil([bar] { return bar->isVisible(); }));
    QVERIFY(bar->parentItem() && bar->parentItem()->inherits("QQuickOverlay"));
    const QRectF frame = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    QCOMPARE(frame, QRectF(0, 667 - 216 - 50, 375, 50));
    QVERIFY(plainTextItems(bar) > 0);

    // "完成", in the right third of the bar.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(375 * 5 / 6, 667 - 216 - 25));
    QCOMPARE(keyboard.hideCount(), 1);
    QVERIFY(waitUntil([bar] { return !bar->isVisible(); }));
    QCOMPARE(window->activeFocusItem(), window->contentItem());

    // Signed out: the sign-in stack shows no bar, whatever the keyboard does.
    nav->setSignInRoot(new KmrBaseController);
    QVERIFY(waitUntil([&window] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !findItem(window->contentItem(), QStringLiteral("keyboardBar"));
    }));
    keyboard.show(216);
    QTest::qWait(KeyboardBar::BarDelayMs + 200);
    QVERIFY(!findItem(window->contentItem(), QStringLiteral("keyboardBar")));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestViews)
#include "tst_views.moc"
