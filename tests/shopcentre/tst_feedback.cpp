// The feedback screen against a loopback fixture server (and once against the sandbox service): the
// placeholder that is never sent, the empty checks, editing that keeps typed text, the "advice.add"
// parameters, success, failure, one request per tap and the way back.

#include "apptestenv.h"
#include "buttons.h"
#include "config.h"
#include "feedbackcontroller.h"
#include "fixtureserver.h"
#include "kmrlayout.h"
#include "navigationstack.h"
#include "nsutil.h"
#include "sandboxtesting.h"
#include "shopcentre.h"
#include "shoporders.h"

#include <QSignalSpy>
#include <QtTest>

// Each test gets a fresh ServerTestEnv with stored shop ids, and opens the feedback screen on a
// new stack.
class TestFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hintOrBlankTextSendsNothing_data();
    void hintOrBlankTextSendsNothing();
    void textIsSentAsTyped_data();
    void textIsSentAsTyped();
    void editingKeepsTypedText();
    void successEmptiesTheTextAndStays();
    void failureKeepsTheText();
    void backReturnsToTheRoot();
    void feedbackIsStoredAsTyped();

private:
    // The screen on show, two screens above the root of the sign-in stack.
    FeedBackController *open();

    std::unique_ptr<ServerTestEnv> m_env;
};

// The libraries are registered once for the whole run, before any screen is created by name.
void TestFeedback::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
}

void TestFeedback::init()
{
    m_env = std::make_unique<ServerTestEnv>();
    QVERIFY(m_env->server.isListening());
    // textIsSentAsTyped expects the stored ids to arrive as "7" and "s7".
    ServerTestEnv::storeShopIds();
}

void TestFeedback::cleanup()
{
    m_env.reset();
}

FeedBackController *TestFeedback::open()
{
    Navigator *nav = m_env->window();
    // The sign-in root plus one plain screen plus the page makes a stack of three, which
    // backReturnsToTheRoot relies on.
    nav->setSignInRoot(new KmrBaseController);
    nav->push(new KmrBaseController);
    auto *page =
        qobject_cast<FeedBackController *>(ScreenRegistry::create(QStringLiteral("FeedBackController")));
    if (page)
        nav->push(page);
    return page;
}

// Steps: "begin" (editing begins), "type:<text>" (the text view's text changes to it).
void TestFeedback::hintOrBlankTextSendsNothing_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("hint on show") << QStringList{};
    QTest::newRow("indent only") << QStringList{"begin"};
    QTest::newRow("blanks") << QStringList{"begin", "type: \t  "};
    QTest::newRow("text deleted") << QStringList{"begin", "type:  abc", "type:"};
}

void TestFeedback::hintOrBlankTextSendsNothing()
{
    QFETCH(QStringList, steps);
    FeedBackController *page = open();
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("意见反馈"));
    // "begin" calls textViewDidBeginEditing. Any other step passes the text after its
    // five-character "type:" prefix to textViewDidChange.
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("begin"))
            page->textViewDidBeginEditing();
        else
            page->textViewDidChange(step.mid(5));
    }
    page->buttonSubmit()->click();
    QTest::qWait(50);
    // No request reaches the server. Exactly one toast is shown, for 3 seconds.
    QCOMPARE(m_env->server.receivedCount(), 0);
    const QList<ToastRecord> toasts = ToastService::instance()->history();
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().text, QStringLiteral("输入项为空"));
    QCOMPARE(toasts.first().seconds, 3.0);
    QVERIFY(toasts.first().shown);
}

void TestFeedback::textIsSentAsTyped_data()
{
    QTest::addColumn<QString>("text");
    // A leading indent, blanks, line breaks and markup must all reach the request unchanged.
    QTest::newRow("indent kept") << QStringLiteral("  很好用");
    QTest::newRow("blanks around") << QStringLiteral(" a b \t");
    QTest::newRow("line breaks pasted") << QStringLiteral("第一行\n第二行");
    QTest::newRow("markup") << QStringLiteral("<b>x</b> & \"y\"");
}

void TestFeedback::textIsSentAsTyped()
{
    QFETCH(QString, text);
    // One answer for whichever request comes first. click(1) is the submit tap by tag.
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue(true)));
    FeedBackController *page = open();
    QVERIFY(page);
    page->textViewDidBeginEditing();
    page->textViewDidChange(text);
    page->click(1);
    QVERIFY(m_env->server.waitForRequests(1));
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("advice.add"));
    // The request carries exactly these three parameters and no others.
    QCOMPARE(request.params.keys(), (QStringList{"shop_id", "shop_session", "advice_content"}));
    QCOMPARE(request.params.value("shop_id").toString(), QStringLiteral("7"));
    QCOMPARE(request.params.value("shop_session").toString(), QStringLiteral("s7"));
    QCOMPARE(request.params.value("advice_content").toString(), text);
}

void TestFeedback::editingKeepsTypedText()
{
    FeedBackController *page = open();
    QVERIFY(page);
    QCOMPARE(page->text(), QString());

    // Editing an empty text view puts the indent in, in the light colour; typing turns it dark.
    page->textViewDidBeginEditing();
    // Beginning to edit an empty view puts in a two-space indent in the light colour.
    QCOMPARE(page->text(), QStringLiteral("  "));
    QCOMPARE(page->textColor(), KmrLayout::colorWithHex(0xE3E3E3));
    page->textViewDidChange(QStringLiteral("  abc"));
    QCOMPARE(page->textColor(), KmrLayout::colorWithHex(0x333333));

    // The return key ends editing and goes in nowhere; editing again keeps what was typed.
    QSignalSpy ended(page, &FeedBackController::editingEnded);
    // A newline is refused and ends editing. Other text is accepted, and touchesEnded ends editing
    // once more.
    QVERIFY(!page->shouldChangeText(QStringLiteral("\n")));
    QCOMPARE(ended.size(), 1);
    QVERIFY(page->shouldChangeText(QStringLiteral("d")));
    page->touchesEnded();
    QCOMPARE(ended.size(), 2);
    // The text is not empty, so beginning again adds no indent and keeps the dark colour.
    page->textViewDidBeginEditing();
    QCOMPARE(page->text(), QStringLiteral("  abc"));
    QCOMPARE(page->textColor(), KmrLayout::colorWithHex(0x333333));
}

void TestFeedback::successEmptiesTheTextAndStays()
{
    // A held answer with null data, which the screen takes as success once it is released.
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue()).held());
    FeedBackController *page = open();
    QVERIFY(page);
    page->textViewDidChange(QStringLiteral("送得很快"));
    QSignalSpy ended(page, &FeedBackController::editingEnded);

    // While it is being sent "提交" is off: more taps send nothing.
    page->buttonSubmit()->click();
    QVERIFY(m_env->server.waitForRequests(1));
    // While the request is out, submit is disabled, and both the button and the tag tap send
    // nothing.
    QVERIFY(!page->buttonSubmit()->isEnabled());
    page->buttonSubmit()->click();
    page->click(1);
    QTest::qWait(100);
    QCOMPARE(m_env->server.receivedCount(), 1);

    m_env->server.releaseHeld();
    // Submit comes back on once the answer is handled. The text is emptied, editing ends once, and
    // the screen stays on top.
    QVERIFY(waitUntil([page] { return page->buttonSubmit()->isEnabled(); }));
    QCOMPARE(page->text(), QString());
    QCOMPARE(ended.size(), 1);
    const QList<ToastRecord> toasts = ToastService::instance()->history();
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().text, QStringLiteral("反馈成功"));
    QCOMPARE(toasts.first().seconds, 3.0);
    QCOMPARE(m_env->window()->topScreen(), page);

    // The emptied text view sends nothing until something is typed again.
    page->click(1);
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 1);
    QCOMPARE(ToastService::instance()->texts().last(), QStringLiteral("输入项为空"));
}

void TestFeedback::failureKeepsTheText()
{
    // A failure with code 10006 shows the server's message for 2 seconds, where the success toast
    // lasts 3 seconds.
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue(), 10006, QStringLiteral("内容太长")));
    FeedBackController *page = open();
    QVERIFY(page);
    page->textViewDidChange(QStringLiteral("意见"));
    page->click(1);
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    const ToastRecord toast = ToastService::instance()->history().first();
    QCOMPARE(toast.text, QStringLiteral("内容太长"));
    QCOMPARE(toast.seconds, 2.0);
    QCOMPARE(page->text(), QStringLiteral("意见"));
    QVERIFY(page->buttonSubmit()->isEnabled());

    // "提交" can be tapped again.
    page->click(1);
    QVERIFY(m_env->server.waitForRequests(2));
}

void TestFeedback::backReturnsToTheRoot()
{
    FeedBackController *page = open();
    QVERIFY(page);
    QCOMPARE(m_env->window()->stack(0).size(), 3);
    QVERIFY(page->navigationLeft());
    QCOMPARE(page->navigationLeft()->image(), QStringLiteral("ic_back.png"));
    page->textViewDidChange(QStringLiteral("不发了"));
    // Back pops to the sign-in root, and the typed text is never sent.
    page->navigationLeft()->click();
    QCOMPARE(m_env->window()->stack(0).size(), 1);
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 0);
}

void TestFeedback::feedbackIsStoredAsTyped()
{
    SandboxServer sandbox(testOptions());
    // A real sandbox is used here. start(0) returns 0 when it fails, and its error text is shown.
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    m_env->useEndpoint(sandbox.endpoint());
    QVERIFY(signInAs(SandboxService::DemoPhone, testOptions().demoPassword));

    FeedBackController *page = open();
    QVERIFY(page);
    page->textViewDidBeginEditing();
    const QString text = QStringLiteral("  希望增加夜间配送 <b>!</b>");
    page->textViewDidChange(text);
    page->click(1);
    QVERIFY(waitUntil([] { return !ToastService::instance()->history().isEmpty(); }));
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("反馈成功")});

    // The sandbox's state lists stored advice. The last entry must hold the text with its indent
    // and markup, and the signed-in shop's id.
    const JsonValue::Array advice = simCall(sandbox, QStringLiteral("/sim/state"))["advice"].toArray();
    QVERIFY(!advice.isEmpty());
    QCOMPARE(advice.last()["content"].toString(), text);
    QCOMPARE(advice.last()["shop_id"].text(), NSUtil::shop_Id());
}

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
