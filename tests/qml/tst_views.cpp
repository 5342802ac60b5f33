// Every QML view, loaded offscreen with its screen object: the shell while the Navigator goes
// through its roots, stacks, tabs, child screens, toast and alerts, and each screen's own view.
// Any QML warning fails the test.
// Every screen is in the screen registry, so each one's view is loaded without a list kept here.

#include "alertviewutil.h"
#include "appdelegate.h"
#include "config.h"
#include "dialalertutil.h"
#include "fake_keyboard.h"
#include "fake_reachability.h"
#include "fixtureserver.h"
#include "handmaderow.h"
#include "homepage.h"
#include "deviceprofile.h"
#include "isolatedstate.h"
#include "jsontestutil.h"
#include "kmrtableframe.h"
#include "keyboardbar.h"
#include "kmrlistorderpage.h"
#include "loginpage.h"
#include "messagealertutil.h"
#include "navigationstack.h"
#include "navigator.h"
#include "orderinfopage.h"
#include "orderlistcell.h"
#include "orderlistview.h"
#include "pagedlist.h"
#include "qvoperation.h"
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
    void launchScreenIsBuiltOnlyWhileShown();
    void everyScreenViewLoads_data();
    void everyScreenViewLoads();
    void structuresWhereTextIsDueShowAsNoText_data();
    void structuresWhereTextIsDueShowAsNoText();
    void pagedListMirrorsAndReportsPulls();
    void orderViewsShowTheirContent();
    void orderRowPlacesAndFillsEveryPart_data();
    void orderRowPlacesAndFillsEveryPart();
    void orderRowRendersAsTheHandMadeRow();
    void settingsViewMadeBeforeTheLoadShowsTheRows();
    void doneBarLiesOverEveryScreenOfTheHome();
    void keysTypedIntoAReplacedSignInGoNowhere();

private:
    // A screen's view in a window as large as the shell gives it; the view goes before its window and
    // its engine.
    struct ShownView
    {
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QObject> view;
    };

    void collectEngineWarnings(QQmlEngine *engine);
    // Shows the screen's view; its item, or null when it did not load or show.
    QQuickItem *showView(ShownView &shown, ViewController *screen);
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
    DeviceProfile::reset();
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

QQuickItem *TestViews::showView(ShownView &shown, ViewController *screen)
{
    collectEngineWarnings(&shown.engine);
    shopAppSetUpEngine(&shown.engine);
    QQmlComponent component(&shown.engine, screen->viewUrl());
    shown.window.resize(375, 603);
    shown.view.reset(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen)}}));
    auto *item = qobject_cast<QQuickItem *>(shown.view.get());
    if (!item) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    item->setParentItem(shown.window.contentItem());
    item->setSize(QSizeF(375, 603));
    shown.window.show();
    return QTest::qWaitForWindowExposed(&shown.window) ? item : nullptr;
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

// The texts of the visible Text items below the root.
QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    QList<QQuickItem *> pending = {root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending.append(item->childItems());
        if (item->inherits("QQuickText") && item->isVisible())
            texts.append(item->property("text").toString());
    }
    return texts;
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

// The launch screen costs a normal start nothing: it is built when the window must show before its
// first screen, shows the logo, and goes with the first root.
void TestViews::launchScreenIsBuiltOnlyWhileShown()
{
    QQmlEngine engine;
    collectEngineWarnings(&engine);
    std::unique_ptr<QQuickWindow> window(createShell(&engine));
    QVERIFY(window);
    window->show(); // as the launch shows it
    auto *loader = window->findChild<QQuickItem *>(QStringLiteral("launchScreen"));
    QVERIFY(loader);
    QVERIFY(!loader->property("item").value<QObject *>());

    Navigator *nav = AppDelegate::appDeg()->window();
    nav->showLaunchScreen();
    auto *launch = loader->property("item").value<QQuickItem *>();
    QVERIFY(launch);
    QVERIFY(waitUntil([&] { return launch->size() == QSizeF(375, 667); }));
    auto *logo = launch->findChild<QQuickItem *>(QStringLiteral("launchLogo"));
    QVERIFY(logo);
    constexpr int Ready = 1; // Image.Ready
    QVERIFY(waitUntil([&] { return logo->property("status").toInt() == Ready; }));
    QVERIFY(!logo->property("sourceSize").toSize().isEmpty());
    // In the middle (anchors align a centred item to whole pixels).
    const QPointF centre = logo->mapToScene(QPointF(logo->width() / 2, logo->height() / 2));
    QVERIFY(qAbs(centre.x() - 375 / 2.0) <= 0.5 && qAbs(centre.y() - 667 / 2.0) <= 0.5);

    nav->setSignInRoot(new KmrBaseController);
    QVERIFY(!nav->launchScreenShown());
    QVERIFY(!loader->property("item").value<QObject *>());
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

void TestViews::structuresWhereTextIsDueShowAsNoText_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<JsonValue>("answers"); // the "data" of each answer the screen gets, in order
    const JsonValue messages = parse(R"({"total":3,"pages":1,"list":[)"
                                     R"({"message_id":1,"title":{"t":"x"},"create_time":{"d":1}},)"
                                     R"({"message_id":2,"title":[1,"x"],"create_time":[2026,12]},)"
                                     R"({"message_id":3,"title":"通知","create_time":"2026-12-15"}]})");
    const JsonValue platforms = parse(R"({"list":[{"platform_id":"1","platform_name":{"n":"x"}},)"
                                      R"({"platform_id":"2","platform_name":[1,"x"]},)"
                                      R"({"platform_id":"3","platform_name":"通知"}]})");
    QTest::newRow("message centre") << "MessageCenterController" << JsonValue(JsonArray{messages});
    QTest::newRow("platform binding") << "BindPlatformController"
                                      << JsonValue(JsonArray{platforms, parse(R"({"list":[{"platform_id":"3"}]})")});
    QTest::newRow("platform picker") << "SelectPlatformController" << JsonValue(JsonArray{platforms});
}

// An answer whose texts come as objects and arrays reaches the lists' rows through the service's
// records: those rows show no text, without a QML warning, beside the row whose text is a text.
void TestViews::structuresWhereTextIsDueShowAsNoText()
{
    QFETCH(QString, className);
    QFETCH(JsonValue, answers);
    FixtureServer server;
    for (const JsonValue &data : answers.toArray())
        server.enqueue(FixtureServer::envelopeReply(data));
    const Config saved = Config::current();
    Config config = saved;
    config.endpoint = server.url();
    Config::setCurrent(config);
    const auto restore = qScopeGuard([&saved] { Config::setCurrent(saved); });
    UserDefaults::standard().setValue(UserDefaults::ShopIdKey, JsonValue(QStringLiteral("12")));
    UserDefaults::standard().setValue(UserDefaults::ShopSessionKey, JsonValue(QStringLiteral("session-12")));
    const auto signOut = qScopeGuard([] {
        UserDefaults::standard().remove(UserDefaults::ShopIdKey);
        UserDefaults::standard().remove(UserDefaults::ShopSessionKey);
    });

    AppDelegate::appDeg()->setHasNet(true);
    ViewController *screen = ScreenRegistry::create(className);
    QVERIFY(screen);
    AppDelegate::appDeg()->window()->setSignInRoot(screen);
    ShownView shown;
    QQuickItem *item = showView(shown, screen);
    QVERIFY(item);
    const qsizetype asked = answers.toArray().size();
    QVERIFY(waitUntil([&] { return server.receivedCount() == asked && QvOperation::runningCount() == 0; }));
    QCOMPARE(server.queuedCount(), 0);

    // The texts on show: the one sent as a text, and none made from an object or an array.
    QVERIFY(waitUntil([item] { return visibleTexts(item).contains(QStringLiteral("通知")); }));
    for (const QString &text : visibleTexts(item)) {
        QVERIFY2(!text.contains(QLatin1String("object")) && !text.contains(QLatin1String("1,x")) &&
                     !text.contains(QLatin1String("2026,12")),
                 qPrintable(text));
    }
    QVERIFY(plainTextItems(item) > 0);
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

    // The pull-up refresher says it loads, with its spinner turning, while it is on screen; scrolled
    // away and back during the load, it says so again.
    auto footerShows = [list](const QString &text) {
        auto *footer = list->property("footerItem").value<QQuickItem *>();
        QList<QQuickItem *> items = footer ? footer->childItems() : QList<QQuickItem *>();
        bool label = false;
        bool spinning = false;
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            items.append(item->childItems());
            if (item->isVisible() && item->property("text").toString() == text)
                label = true;
            if (item->isVisible() && item->property("running").toBool())
                spinning = true;
        }
        return label && spinning;
    };
    QVERIFY(waitUntil([&] { return footerShows(QStringLiteral("正在加载...")); }));
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtBeginning"));
    QVERIFY(waitUntil([list] { return !list->property("footerInView").toBool(); }));
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    QVERIFY(waitUntil([&] { return footerShows(QStringLiteral("正在加载...")); }));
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
        ShownView shown;
        QQuickItem *item = showView(shown, screen);
        QVERIFY(item);
        QCoreApplication::processEvents();
        QVERIFY(plainTextItems(item) > 5);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
}

void TestViews::orderRowPlacesAndFillsEveryPart_data()
{
    QTest::addColumn<qreal>("width");
    QTest::newRow("320") << 320.0;
    QTest::newRow("375") << 375.0;
    QTest::newRow("414") << 414.0;
}

// Order rows of every kind in a list as wide as the device: each part of a row stands where the
// row's frame puts it, and shows what the row's look says, however the texts measure (long ones wrap
// in the frame and move the parts under them).
void TestViews::orderRowPlacesAndFillsEveryPart()
{
    QFETCH(qreal, width);
    DeviceProfile::setCurrent({DeviceProfile::Idiom::Phone, {width, 667}});
    auto order = [](std::initializer_list<std::pair<const char *, const char *>> fields) {
        JsonObject object{{"is_retry", qint64(1)}};
        for (const auto &[key, value] : fields)
            object.insert(QString::fromUtf8(key), QString::fromUtf8(value));
        return OrderList::infoFromDict(JsonValue(object));
    };
    const QList<OrderList> orders = {
        order({{"order_id", "1"}, {"order_status", "10"}, {"order_sn", "20161102123456"},
               {"create_time", "2016-11-02 10:00:00"}, {"receive_phone", "13800138000"},
               {"order_amount", "12.5"}, {"serial_number", "E100"}, {"address", "深圳市南山区"},
               {"is_collect", "1"}, {"platform_id", "3"}}),
        order({{"order_id", "2"}, {"order_status", "20"}, {"courier_id", "7"},
               {"order_sn", "2016110212345678901234567890123456789012"},
               {"create_time", "2016-11-02 10:00:00 星期三 下午 很长很长的一段时间文字"},
               {"platform_id", "9"}, {"platform_name", "美味外卖"},
               {"address", "深圳市南山区科技园南区深南大道9998号某某大厦十八层一八零八室"}}),
        order({{"order_id", "3"}, {"order_status", "40"}, {"platform_id", "1"}}),
        order({{"order_id", "4"}, {"order_status", "98"}, {"platform_id", "12"}}),
    };
    // A city shop: an accepted order with a courier offers the add-on order.
    UserDefaults::standard().setValue(QStringLiteral("shop_id"), JsonValue(QStringLiteral("1")));
    ShopInfo::save(JsonValue(JsonObject{{"id", "1"}, {"logic_type", "city"}}));
    AppDelegate::appDeg()->clearShopInfo();
    PagedList pages(OrderListCell::makeModel(), QStringLiteral("暂无订单"), PagedList::EmptyFirstPage::ClearsRows);
    pages.pullDown();
    QVERIFY(pages.applyPage(QVariant::fromValue(orders), 1));

    QQmlEngine engine;
    collectEngineWarnings(&engine);
    shopAppSetUpEngine(&engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import ShopApp\n"
                      "import ShopOrders\n"
                      "PagedListView {\n"
                      "  delegate: OrderListCell { listView: null; tab: 0 }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/orderrow-probe.qml")));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("pages"), QVariant::fromValue(&pages)}}));
    auto *list = qobject_cast<QQuickItem *>(object.get());
    QVERIFY2(list, qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(int(width), 4 * 187 + 100);
    list->setParentItem(window.contentItem());
    list->setSize(QSizeF(width, 4 * 187 + 100));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QMetaObject &frameMeta = KmrTableFrame::staticMetaObject;
    for (int i = 0; i < orders.size(); ++i) {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
        QVERIFY(row);
        QCOMPARE(row->width(), width);
        QCOMPARE(row->height(), OrderListCell::RowHeight);
        const QVariantMap roles = pages.model()->get(i);
        const KmrTableFrame frame = roles.value(QStringLiteral("frame")).value<KmrTableFrame>();
        const OrderListCell cell = roles.value(QStringLiteral("cell")).value<OrderListCell>();
        QCOMPARE(frame, KmrTableFrame::setKmrTableFrame(orders.at(i), width));
        auto part = [row](const char *name) { return row->findChild<QQuickItem *>(QLatin1String(name)); };
        for (int p = frameMeta.propertyOffset(); p < frameMeta.propertyCount(); ++p) {
            const QMetaProperty property = frameMeta.property(p);
            QQuickItem *item = part(property.name());
            QVERIFY2(item, property.name());
            const QRectF shown(item->position(), item->size());
            QVERIFY2(shown == property.readOnGadget(&frame).toRectF(),
                     qPrintable(QStringLiteral("row %1 %2").arg(i).arg(QLatin1String(property.name()))));
        }
        const QList<std::pair<const char *, QString>> texts = {
            {"leftLabelView", cell.stateTitle},    {"rightLabelView", cell.orderNumber},
            {"labelTimeView", cell.timeText},      {"labelPhoneView", cell.phoneText},
            {"labelMoneyView", cell.moneyText},    {"labelIDView", cell.platformNumberText},
            {"bottomLabelView", cell.address},
        };
        for (const auto &[name, text] : texts)
            QCOMPARE(part(name)->property("text").toString(), text);
        // What shows and which picture.
        QCOMPARE(part("rightImagelView")->isVisible(), cell.cancelShown);
        QCOMPARE(part("isDaiView")->isVisible(), cell.collectShown);
        QCOMPARE(part("zhuiBtnView")->isVisible(), cell.button != OrderListCell::NoButton);
        QCOMPARE(part("platView")->isVisible(), cell.badgeShown && !cell.badgeImage.isEmpty());
        const QString state = part("leftImageView")->property("source").toString();
        QCOMPARE(state.isEmpty(), cell.stateImage.isEmpty());
        QVERIFY2(state.contains(cell.stateImage), qPrintable(state));
        QVERIFY(part("platView")->property("source").toString().contains(cell.badgeImage));
        QStringList inner;
        for (QQuickItem *item : {part("platView"), part("zhuiBtnView")}) {
            for (QQuickItem *child : item->childItems()) {
                if (child->inherits("QQuickText"))
                    inner.append(child->property("text").toString());
            }
        }
        QCOMPARE(inner, (QStringList{cell.badgeLetter, cell.buttonTitle}));
        if (cell.button != OrderListCell::NoButton)
            QCOMPARE(part("zhuiBtnView")->property("color").value<QColor>(), cell.buttonColor);
    }
    // The long texts of the second row took more than a line at the narrow width.
    if (width == 320.0) {
        const KmrTableFrame frame = pages.model()->get(1).value(QStringLiteral("frame")).value<KmrTableFrame>();
        QVERIFY(frame.rightLabelView.height() > 14 * KmrTableFrame::LineSpacing);
    }
    QVERIFY(plainTextItems(list) > 0);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    ShopInfo::save(std::nullopt);
    UserDefaults::standard().remove(QStringLiteral("shop_id"));
    DeviceProfile::reset();
}

// The order list bench's yardstick, a row written by hand for a 375-point phone over a plain model,
// draws the same picture as the client's row for orders of every kind whose texts fit a line.
void TestViews::orderRowRendersAsTheHandMadeRow()
{
    QList<OrderList> orders;
    for (const char *state : {"10", "20", "30", "40", "98", "99"}) {
        for (const char *platform : {"1", "4", "7", "0"}) {
            JsonObject o{{"order_id", QString::fromLatin1(state) + platform},
                         {"order_status", state},
                         {"order_sn", "20261214000000025"},
                         {"create_time", "2026-12-14 16:27:29"},
                         {"receive_phone", "13693083796"},
                         {"order_amount", "109.60"},
                         {"serial_number", "MT635997934276"},
                         {"platform_id", platform},
                         {"platform_name", "美味外卖"},
                         {"is_collect", platform[0] == '1' ? "1" : "2"},
                         {"courier_id", platform[0] == '4' ? "0" : "5"},
                         {"is_retry", qint64(1)},
                         {"address", "深圳市南山区科技园南区深南大道9998号"}};
            orders.append(OrderList::infoFromDict(JsonValue(o)));
        }
    }
    UserDefaults::standard().setValue(QStringLiteral("shop_id"), JsonValue(QStringLiteral("1")));
    ShopInfo::save(JsonValue(JsonObject{{"id", "1"}, {"logic_type", "city"}}));
    AppDelegate::appDeg()->clearShopInfo();
    PagedList pages(OrderListCell::makeModel(), QStringLiteral("暂无订单"), PagedList::EmptyFirstPage::ClearsRows);
    pages.pullDown();
    QVERIFY(pages.applyPage(QVariant::fromValue(orders), 1));
    HandMadeOrderModel hand(true);
    hand.append(orders);

    QQmlEngine engine;
    collectEngineWarnings(&engine);
    shopAppSetUpEngine(&engine);
    QQmlComponent clientRow(&engine);
    clientRow.setData("import QtQuick\nimport ShopOrders\nOrderListCell { listView: null; tab: 0 }\n",
                      QUrl(QStringLiteral("qrc:/clientrow-probe.qml")));
    QQmlComponent handRow(&engine);
    handRow.setData(handMadeRowQml(), QUrl(QStringLiteral("qrc:/handrow-probe.qml")));
    QVERIFY2(clientRow.isReady() && handRow.isReady(),
             qPrintable(clientRow.errorString() + handRow.errorString()));

    auto render = [](QQmlComponent &component, const QVariantMap &roles) {
        QQuickWindow window;
        window.resize(375, 187);
        std::unique_ptr<QObject> object(component.createWithInitialProperties(roles));
        auto *item = qobject_cast<QQuickItem *>(object.get());
        if (!item)
            return QImage();
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(375, 187));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return QImage();
        QCoreApplication::processEvents();
        return window.grabWindow();
    };
    const QHash<int, QByteArray> handRoles = hand.roleNames();
    for (int i = 0; i < orders.size(); ++i) {
        QVariantMap client = pages.model()->get(i);
        client.insert(QStringLiteral("index"), i);
        QVariantMap plain{{QStringLiteral("index"), i}};
        for (auto it = handRoles.cbegin(); it != handRoles.cend(); ++it)
            plain.insert(QString::fromUtf8(it.value()), hand.data(hand.index(i), it.key()));
        // The client's row takes only the roles it declares.
        QVariantMap declared{{QStringLiteral("index"), i}, {QStringLiteral("frame"), client.value("frame")}};
        for (auto it = plain.cbegin(); it != plain.cend(); ++it)
            declared.insert(it.key(), client.value(it.key()));
        const QImage ours = render(clientRow, declared);
        const QImage theirs = render(handRow, plain);
        QVERIFY(!ours.isNull());
        QVERIFY2(ours == theirs, qPrintable(QStringLiteral("order %1").arg(orders.at(i).order_id.text())));
    }
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    ShopInfo::save(std::nullopt);
    UserDefaults::standard().remove(QStringLiteral("shop_id"));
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
    const QStringList texts = visibleTexts(item);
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

// Key presses as a keyboard sends them to the window.
void typeKeys(QWindow *window, const char *keys)
{
    for (const char *key = keys; *key; ++key)
        QTest::keyClick(window, *key);
}

// The item named so inside the view of the screen, if the window shows that view.
QQuickItem *itemOfScreen(QQuickWindow *window, const QObject *screen, const QString &name)
{
    QList<QQuickItem *> pending = {window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->metaObject()->indexOfProperty("screen") >= 0 &&
            item->property("screen").value<QObject *>() == screen) {
            if (QQuickItem *found = findItem(item, name))
                return found;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

// A password half typed when the sign-in root is replaced (a sign-out, a notice, the re-login
// alert): the rest of it, and the Tab to the next field, reach no field of the new sign-in screen,
// least of all the user name, which shows what it holds. A field tapped there takes keys as usual.
void TestViews::keysTypedIntoAReplacedSignInGoNowhere()
{
    UserDefaults::standard().setValue(UserDefaults::IsFirstStartKey, JsonValue(LoginPage::FirstStartValue));
    AppDelegate *app = AppDelegate::appDeg();
    QQmlEngine engine;
    collectEngineWarnings(&engine);
    std::unique_ptr<QQuickWindow> window(createShell(&engine));
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const auto tap = [&window](QQuickItem *item) {
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };

    Navigator *nav = app->window();
    app->showLoginPage();
    auto *first = qobject_cast<LoginPage *>(nav->topScreen());
    QVERIFY(first);
    QQuickItem *pwd = nullptr;
    QVERIFY(waitUntil([&] { return (pwd = itemOfScreen(window.get(), first, QStringLiteral("textPwd"))); }));
    tap(pwd);
    QVERIFY(pwd->hasActiveFocus());
    typeKeys(window.get(), "kmr1");
    QCOMPARE(first->textPwd(), QStringLiteral("kmr1"));

    app->showLoginPage();
    auto *second = qobject_cast<LoginPage *>(nav->topScreen());
    QVERIFY(second && second != first);
    QQuickItem *name = nullptr;
    QVERIFY(waitUntil([&] { return (name = itemOfScreen(window.get(), second, QStringLiteral("textName"))); }));
    QTest::keyClick(window.get(), Qt::Key_Tab);
    typeKeys(window.get(), "23456");
    QTest::keyClick(window.get(), Qt::Key_Backtab);
    typeKeys(window.get(), "78");
    QCOMPARE(second->textName(), QString());
    QCOMPARE(second->textPwd(), QString());

    // Tapped, the user-name field takes the keys, and Tab leads on to the password.
    tap(name);
    typeKeys(window.get(), "139");
    QTest::keyClick(window.get(), Qt::Key_Tab);
    typeKeys(window.get(), "pw");
    QCOMPARE(second->textName(), QStringLiteral("139"));
    QCOMPARE(second->textPwd(), QStringLiteral("pw"));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestViews)
#include "tst_views.moc"
