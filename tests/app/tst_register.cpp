// Registration and password reset against a loopback fixture server and the sandbox service: the
// image captcha and its answers, the SMS-code request of the phone step and of the overlay, the
// re-send countdown, the code step's two roads, the shop-details checks, type list, position and
// "shop.add", the last page; at the sandbox a new shop registers and signs in, and a reset changes
// the password.

#include "alertviewpage.h"
#include "apptestenv.h"
#include "buttons.h"
#include "captchapicture.h"
#include "config.h"
#include "fake_platform.h"
#include "fixtureserver.h"
#include "loginpage.h"
#include "modelrows.h"
#include "navigationstack.h"
#include "recordlistmodel.h"
#include "registerfouthpage.h"
#include "registerpage.h"
#include "registersendpage.h"
#include "registerthiredpage.h"
#include "sandboxtesting.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "shoptypepage.h"
#include "timerphase.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {

// A small PNG as Base64 text.
QString pngBase64()
{
    // The picture is 60 x 30 so that a decoded captcha can be checked against the size the first
    // step asks for; filling it gives the PNG real pixel data to decode.
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is written into an in-memory byte array, and its Base64 text is pure ASCII, so
    // Latin-1 turns it into a QString without loss.
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The success envelope a first step takes as a usable "captcha.image" answer: a key plus a picture
// that decodes. Tests queue it before opening a step because the step asks for the image as soon
// as it opens.
FixtureServer::Reply imageReply(const QString &key)
{
    return FixtureServer::envelopeReply(JsonObject{{"captcha_key", key}, {"captcha_base64", pngBase64()}});
}

} // namespace

// Each test gets a fresh ServerTestEnv from init() and drops it in cleanup(). Replies queued on
// its fixture server, request counts and the toast history therefore start empty in every test.
class TestRegister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInLinksOpenTheRoads_data();
    void signInLinksOpenTheRoads();
    void imageCaptchaAnswers_data();
    void imageCaptchaAnswers();
    void phoneStepAsksForTheCode();
    void phoneStepChecksAndFailures();
    void countdownAndOverlay();
    void countdownTicksWholeSeconds();
    void overlaySendsTheCodeAgain();
    void codeStepRoads();
    void detailsChecksInOrder_data();
    void detailsChecksInOrder();
    void shopTypeListAndShopAdd();
    void positionAndCityFromTheMapKit();
    void newShopRegistersAndSignsInAtTheSandbox();
    void resetChangesThePasswordAtTheSandbox();

private:
    // The sign-in screen as root with the first step of the road pushed, loaded and answered.
    RegisterPage *openFirstStep(int which);
    // A code step on the sign-in stack.
    RegisterSendPage *openCodeStep(int which);

    std::unique_ptr<ServerTestEnv> m_env;
};

// The orders and shop-centre modules are set up once for the run, before any screen of the sign-in
// stack is built.
void TestRegister::initTestCase()
{
    shopOrdersInit();
    shopCentreInit();
}

void TestRegister::init()
{
    // The server must be listening before a test opens a screen, because the first step sends its
    // image request at once.
    m_env = std::make_unique<ServerTestEnv>();
    QVERIFY(m_env->server.isListening());
    UserDefaults::standard().setValue(UserDefaults::IsFirstStartKey, JsonValue(QStringLiteral("111")));
}

void TestRegister::cleanup()
{
    m_env.reset();
}

// Opens the sign-in screen, then taps its "forgot" link when which is 1 and its register link
// otherwise. The result is null if the top screen is not a LoginPage, or if the tap did not leave
// a RegisterPage on top.
RegisterPage *TestRegister::openFirstStep(int which)
{
    m_env->app()->showLoginPage();
    auto *login = qobject_cast<LoginPage *>(m_env->window()->topScreen());
    if (!login)
        return nullptr;
    if (which == 1)
        login->forgetClick();
    else
        login->registerClick();
    return qobject_cast<RegisterPage *>(m_env->window()->topScreen());
}

// Builds the code step by name with the values the tests later assert on: phone "13800001111" and
// key "k1". It returns null if the registry builds nothing or the window refuses the push.
RegisterSendPage *TestRegister::openCodeStep(int which)
{
    m_env->app()->showLoginPage();
    auto *page = qobject_cast<RegisterSendPage *>(
        ScreenRegistry::create(QStringLiteral("RegisterSendPage"),
                               {{"which", which}, {"phoneStr", "13800001111"}, {"captcha_key", "k1"}}));
    if (!page || !m_env->window()->push(page))
        return nullptr;
    return page;
}

// Row 0 is the registration road and row 1 the reset road. nextTitle is the button text expected
// on the code step, where the two roads differ.
void TestRegister::signInLinksOpenTheRoads_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("nextTitle");
    QTest::newRow("registration") << 0 << "申请注册"
                                  << "下一步";
    QTest::newRow("reset") << 1 << "设置密码"
                           << "完成";
}

void TestRegister::signInLinksOpenTheRoads()
{
    QFETCH(int, which);
    QFETCH(QString, title);
    QFETCH(QString, nextTitle);
    // Queued before the step opens, since opening it already sends "captcha.image".
    m_env->server.enqueue(QStringLiteral("captcha.image"), imageReply(QStringLiteral("img1")));
    RegisterPage *page = openFirstStep(which);
    QVERIFY(page);
    QCOMPARE(page->which(), which);
    QCOMPARE(page->title(), title);
    // The first step's button reads "下一步" on both roads; only the code step's button depends on
    // which.
    QVERIFY(page->clickNextButton());
    QCOMPARE(page->clickNextButton()->title(), QStringLiteral("下一步"));

    // The image captcha is asked for at once, 60 x 30 as "%f" texts.
    QVERIFY(m_env->server.waitForRequests(1));
    QCOMPARE(m_env->server.lastReceived().serviceMethod, QStringLiteral("captcha.image"));
    // Width and height travel as text with six decimals, so 60 becomes "60.000000".
    QCOMPARE(m_env->server.lastReceived().params.value("width").toString(), QStringLiteral("60.000000"));
    QCOMPARE(m_env->server.lastReceived().params.value("height").toString(), QStringLiteral("30.000000"));

    // The code step: titled "设置密码" on both roads, its button by the road.
    QVERIFY(waitUntil([page] { return !page->captcha_key().isEmpty(); }));
    m_env->server.enqueue(QStringLiteral("captcha.sms"),
                          FixtureServer::envelopeReply(JsonObject{{"captcha_key", "sms1"}}));
    page->setTextPhone(QStringLiteral("13800001111"));
    page->setTextYzm(QStringLiteral("1234"));
    page->nextClick();
    // The push happens only after the "captcha.sms" reply arrives, so the test polls the class
    // name of the top screen.
    QVERIFY(waitUntil([this] { return m_env->window()->topScreen()->className() == "RegisterSendPage"; }));
    auto *code = qobject_cast<RegisterSendPage *>(m_env->window()->topScreen());
    QCOMPARE(code->title(), QStringLiteral("设置密码"));
    QCOMPARE(code->which(), which);
    QCOMPARE(code->phoneStr(), QStringLiteral("13800001111"));
    QCOMPARE(code->captchaKey(), QStringLiteral("sms1"));
    QCOMPARE(code->phoneLabel(), QStringLiteral("验证码已发到你的手机13800001111"));
    QCOMPARE(code->nextBtn()->title(), nextTitle);
    // The re-send button is active at once.
    QVERIFY(code->yzBtnEnabled());
    QCOMPARE(code->yzBtnColor(), QColor(255, 118, 40));
    QVERIFY(!code->timerRunning());
}

void TestRegister::imageCaptchaAnswers_data()
{
    QTest::addColumn<JsonValue>("data");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("failed"); // a malformed success: a failed "captcha.image"
    // Only this row yields a visible picture. The other rows are successful envelopes whose data
    // cannot be used, except the array row, which is handled like a failed request.
    QTest::newRow("picture") << JsonValue(JsonObject{{"captcha_key", "k"}, {"captcha_base64", pngBase64()}})
                             << true << false;
    QTest::newRow("not an object: a failed request")
        << JsonValue(JsonValue::Array{JsonValue("k")}) << false << true;
    QTest::newRow("no key") << JsonValue(JsonObject{{"captcha_base64", pngBase64()}}) << false << false;
    QTest::newRow("bad base64") << JsonValue(JsonObject{{"captcha_key", "k"}, {"captcha_base64", "@@@"}})
                                << false << false;
    QTest::newRow("not a picture")
        << JsonValue(JsonObject{{"captcha_key", "k"},
                                {"captcha_base64", QString::fromLatin1(QByteArray("text").toBase64())}})
        << false << false;
}

void TestRegister::imageCaptchaAnswers()
{
    QFETCH(JsonValue, data);
    QFETCH(bool, shown);
    QFETCH(bool, failed);
    // held() keeps the reply back until releaseHeld(), so the test can act while the image request
    // is still running.
    m_env->server.enqueue(QStringLiteral("captcha.image"), FixtureServer::envelopeReply(data).held());
    RegisterPage *page = openFirstStep(0);
    QVERIFY(page);
    QVERIFY(m_env->server.waitForRequests(1));

    // While the image is asked for, the picture takes no taps.
    QVERIFY(!page->yzmBtnEnabled());
    // A tap during the request sends nothing: the count stays at the one image request.
    page->yzmClick();
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 1);

    m_env->server.releaseHeld();
    // The held count reaching 0 only means the reply left the server. The 100 ms wait gives the
    // client time to handle it before the disabled state is checked.
    if (failed) {
        // As after any failed "captcha.image": nothing reaches the step, the picture stays disabled.
        QVERIFY(waitUntil([this] { return m_env->server.heldCount() == 0; }));
        QTest::qWait(100);
        QVERIFY(!page->yzmBtnEnabled());
        QVERIFY(!page->captcha()->hasImage());
        QVERIFY(page->captcha_key().isEmpty());
        return;
    }
    // Every row except the failed one makes the picture tappable again, even when the data held no
    // key, bad Base64 or no image.
    QVERIFY(waitUntil([page] { return page->yzmBtnEnabled(); }));
    QCOMPARE(page->captcha()->hasImage(), shown);
    QCOMPARE(page->captcha_key().isEmpty(), !shown);
    QCOMPARE(page->captcha()->source().isEmpty(), !shown);
    if (shown) {
        QVERIFY(page->captcha()->source().startsWith(QStringLiteral("image://captcha/")));
        QCOMPARE(CaptchaPicture::lookUp(page->captcha()->source().section('/', 3, 3)).size(), QSize(60, 30));
    }

    // A tap asks for a new one.
    page->yzmClick();
    // The second tap asks again, so a second "captcha.image" request arrives.
    QVERIFY(m_env->server.waitForRequests(2));
    QCOMPARE(m_env->server.lastReceived().serviceMethod, QStringLiteral("captcha.image"));
}

void TestRegister::phoneStepAsksForTheCode()
{
    m_env->server.enqueue(QStringLiteral("captcha.image"), imageReply(QStringLiteral("img9")));
    // The SMS reply is held so that the second tap below meets a request still running.
    m_env->server.enqueue(QStringLiteral("captcha.sms"),
                          FixtureServer::envelopeReply(JsonObject{{"captcha_key", "sms9"}}).held());
    RegisterPage *page = openFirstStep(0);
    QVERIFY(page);
    QVERIFY(waitUntil([page] { return page->captcha_key() == QLatin1String("img9"); }));
    page->setTextPhone(QStringLiteral("13800002222"));
    page->setTextYzm(QStringLiteral("5678"));
    // Two taps on the same step, one through the button and one through the slot. With the first
    // request held, only one "captcha.sms" goes out, so the total is two: the image request and
    // this one.
    page->clickNextButton()->click();
    page->nextClick();
    QVERIFY(m_env->server.waitForRequests(2));
    QTest::qWait(50);
    // One request per tap while it runs.
    QCOMPARE(m_env->server.receivedCount(), 2);
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("captcha.sms"));
    // The keys are compared in order. is_check is sent by this step only; the overlay's request
    // checked in overlaySendsTheCodeAgain has no such key.
    QCOMPARE(request.params.keys(),
             (QStringList{"phone_number", "captcha_key", "captcha_content", "is_check"}));
    QCOMPARE(request.params.value("phone_number").toString(), QStringLiteral("13800002222"));
    QCOMPARE(request.params.value("captcha_key").toString(), QStringLiteral("img9"));
    QCOMPARE(request.params.value("captcha_content").toString(), QStringLiteral("5678"));
    QCOMPARE(request.params.value("is_check"), JsonValue(true));
    m_env->server.releaseHeld();
    // After the release the stack holds three screens: the sign-in root, the first step and the
    // code step.
    QVERIFY(waitUntil([this] { return m_env->window()->stack(0).size() == 3; }));
}

void TestRegister::phoneStepChecksAndFailures()
{
    // The image request fails: no picture and no key.
    m_env->server.enqueue(QStringLiteral("captcha.image"), FixtureServer::Reply(500));
    RegisterPage *page = openFirstStep(0);
    QVERIFY(page);
    QVERIFY(m_env->server.waitForRequests(1));
    QTest::qWait(100);
    QVERIFY(ToastService::instance()->history().isEmpty());

    // Empty fields: the toast, nothing sent.
    page->setTextPhone(QStringLiteral("13800003333"));
    // A phone but no typed code is enough for the toast: either empty field refuses the step, for
    // 2 seconds.
    page->nextClick();
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("请输入手机号码或验证码")});
    QCOMPARE(ToastService::instance()->history().first().seconds, 2.0);

    // No captcha key held: a new image is asked for instead of the code.
    page->setTextYzm(QStringLiteral("1"));
    m_env->server.enqueue(QStringLiteral("captcha.image"), imageReply(QStringLiteral("img2")));
    // The failed image left the picture refusing taps, as the step specifies; "下一步" asks again.
    QVERIFY(!page->yzmBtnEnabled());
    page->yzmClick();
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 1);
    // With no key held, next sends "captcha.image" rather than "captcha.sms", and the new key
    // "img2" is stored from its answer.
    page->nextClick();
    QVERIFY(m_env->server.waitForRequests(2));
    QCOMPARE(m_env->server.lastReceived().serviceMethod, QStringLiteral("captcha.image"));
    QVERIFY(waitUntil([page] { return page->captcha_key() == QLatin1String("img2"); }));

    // The service refuses the code: its text for 2 seconds, the step stays.
    m_env->server.enqueue(QStringLiteral("captcha.sms"),
                          FixtureServer::envelopeReply(JsonValue(), 20010, QStringLiteral("图片验证码错误")));
    page->nextClick();
    QVERIFY(waitUntil([] { return ToastService::instance()->history().size() == 2; }));
    QCOMPARE(ToastService::instance()->texts().last(), QStringLiteral("图片验证码错误"));
    QCOMPARE(m_env->window()->topScreen(), page);

    // An answer without the code's key: "请求返回异常", the step stays.
    m_env->server.enqueue(QStringLiteral("captcha.sms"),
                          FixtureServer::envelopeReply(JsonObject{{"other", 1}}));
    page->nextClick();
    QVERIFY(waitUntil([] { return ToastService::instance()->history().size() == 3; }));
    QCOMPARE(ToastService::instance()->texts().last(), QStringLiteral("请求返回异常"));
    QCOMPARE(m_env->window()->topScreen(), page);
}

// A tick of the re-send countdown is a whole second, never less: the 60 ticks stand for the
// service's minute between two codes.
void TestRegister::countdownTicksWholeSeconds()
{
    // The re-send opens the overlay, which asks for its own image, so one is queued.
    m_env->server.enqueue(QStringLiteral("captcha.image"), imageReply(QStringLiteral("img3")));
    RegisterSendPage *page = openCodeStep(0);
    QVERIFY(page);
    QElapsedTimer sinceTap;
    QList<qint64> ticks;
    // sum() counts ticks. Whenever it passes the number of recorded ticks, the time since the tap
    // is appended, so ticks[0] is when sum became 1 and ticks[1] when it became 2.
    connect(page, &RegisterSendPage::countdownChanged, this, [&] {
        if (page->sum() > ticks.size())
            ticks.append(sinceTap.elapsed());
    });
    startJustPastHalfSecond();
    sinceTap.start();
    page->yamClick();
    QVERIFY(waitUntil([&] { return ticks.size() >= 2; }, 5000));
    // Both bounds are measured from the tap. A first tick before 1000 ms, or a second before 2000
    // ms, fails with both times in the message.
    QVERIFY2(ticks.at(0) >= 1000 && ticks.at(1) >= 2000,
             qPrintable(QStringLiteral("ticks after %1 and %2 ms").arg(ticks.at(0)).arg(ticks.at(1))));
}

void TestRegister::countdownAndOverlay()
{
    m_env->server.enqueue(QStringLiteral("captcha.image"), imageReply(QStringLiteral("img3")));
    RegisterSendPage *page = openCodeStep(0);
    QVERIFY(page);

    // A re-send: the button refuses touches (still orange), the overlay lies over the step and asks
    // for its own 80 x 40 picture.
    page->yamClick();
    QVERIFY(!page->yzBtnEnabled());
    // The button is disabled at once but keeps the active color until the first tick.
    QCOMPARE(page->yzBtnColor(), RegisterSendPage::ActiveColor);
    QVERIFY(page->timerRunning());
    AlertViewPage *alert = page->alert();
    QVERIFY(alert);
    // The overlay is a child of the step, not a pushed screen, which is why refDelegate() below
    // still reports the step.
    QCOMPARE(page->childScreens(), QList<ViewController *>{alert});
    QCOMPARE(alert->phoneNum(), QStringLiteral("13800001111"));
    QVERIFY(m_env->server.waitForRequests(1));
    // The overlay's picture is asked for at 80 x 40, unlike the first step's 60 x 30.
    QCOMPARE(m_env->server.lastReceived().params.value("width").toString(), QStringLiteral("80.000000"));
    QCOMPARE(m_env->server.lastReceived().params.value("height").toString(), QStringLiteral("40.000000"));
    QVERIFY(waitUntil([alert] { return alert->captcha_key() == QLatin1String("img3"); }));
    // The overlay never became the screen on show.
    QCOMPARE(m_env->app()->refDelegate(), page);

    // Grey from the first tick to the 60th, active and orange again at the 61st.
    page->timerAction();
    QCOMPARE(page->yzBtnColor(), RegisterSendPage::BlockedColor);
    // Ticks 2 to 60 bring sum to 60, and the button stays disabled throughout.
    for (int tick = 2; tick <= 60; ++tick)
        page->timerAction();
    QCOMPARE(page->sum(), 60);
    QVERIFY(!page->yzBtnEnabled());
    // A tap while the countdown runs opens no second overlay: alert() is the same object.
    page->yamClick();
    QCOMPARE(page->alert(), alert);
    // The 61st tick resets sum to 0, stops the timer and restores the enabled, active-colored
    // button.
    page->timerAction();
    QVERIFY(page->yzBtnEnabled());
    QCOMPARE(page->yzBtnColor(), RegisterSendPage::ActiveColor);
    QCOMPARE(page->sum(), 0);
    QVERIFY(!page->timerRunning());

    // "取消" ends a running countdown at once and takes the overlay down.
    page->yamClick();
    AlertViewPage *second = page->alert();
    QVERIFY(second && second != alert);
    page->timerAction();
    page->timerAction();
    // Cancelling after two ticks resets the countdown without waiting for tick 61 and removes the
    // child overlay.
    second->cnacleBtn();
    QVERIFY(page->yzBtnEnabled());
    QCOMPARE(page->yzBtnColor(), RegisterSendPage::ActiveColor);
    QCOMPARE(page->sum(), 0);
    QVERIFY(!page->timerRunning());
    QVERIFY(page->childScreens().isEmpty());
}

void TestRegister::overlaySendsTheCodeAgain()
{
    m_env->server.enqueue(QStringLiteral("captcha.image"), imageReply(QStringLiteral("img4")));
    // The reset road (which 1) uses the overlay in the same way.
    RegisterSendPage *page = openCodeStep(1);
    QVERIFY(page);
    page->yamClick();
    AlertViewPage *alert = page->alert();
    QVERIFY(alert);
    QVERIFY(waitUntil([alert] { return alert->captcha_key() == QLatin1String("img4"); }));

    // Empty text: the tip on the panel for 3 seconds.
    alert->sureBtn();
    QCOMPARE(ToastService::instance()->history().size(), 1);
    QCOMPARE(ToastService::instance()->history().first().text, QStringLiteral("请输入验证码"));
    QCOMPARE(ToastService::instance()->history().first().seconds, 3.0);
    QCOMPARE(ToastService::instance()->history().first().target, alert);

    // A refusal: its text on the panel, the overlay stays.
    alert->setTextFiled(QStringLiteral("0000"));
    m_env->server.enqueue(QStringLiteral("captcha.sms"),
                          FixtureServer::envelopeReply(JsonValue(), 20010, QStringLiteral("图片验证码错误")));
    alert->sureBtn();
    QVERIFY(waitUntil([] { return ToastService::instance()->history().size() == 2; }));
    QCOMPARE(ToastService::instance()->history().last().target, alert);
    QCOMPARE(page->childScreens().size(), 1);
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    // The overlay sends the phone it was given and its own image key "img4", without is_check.
    QCOMPARE(request.params.keys(), (QStringList{"phone_number", "captcha_key", "captcha_content"}));
    QCOMPARE(request.params.value("captcha_key").toString(), QStringLiteral("img4"));
    QCOMPARE(request.params.value("phone_number").toString(), QStringLiteral("13800001111"));

    // Success takes it down; the step keeps its first key and its countdown.
    m_env->server.enqueue(QStringLiteral("captcha.sms"),
                          FixtureServer::envelopeReply(JsonObject{{"captcha_key", "new"}}));
    alert->sureBtn();
    QVERIFY(waitUntil([page] { return page->childScreens().isEmpty(); }));
    QCOMPARE(page->captchaKey(), QStringLiteral("k1"));
    QVERIFY(page->timerRunning());
    QVERIFY(!page->yzBtnEnabled());

    // An overlay without a phone number says so.
    auto *lone = new AlertViewPage;
    lone->showAlert(page);
    lone->setTextFiled(QStringLiteral("1"));
    lone->sureBtn();
    QCOMPARE(ToastService::instance()->texts().last(), QStringLiteral("请输入手机号码"));
}

void TestRegister::codeStepRoads()
{
    // Registration: the details step with this step's values, nothing sent.
    RegisterSendPage *page = openCodeStep(0);
    QVERIFY(page);
    page->clickNext();
    QCOMPARE(ToastService::instance()->texts(), QStringList{QStringLiteral("请输入验证码或密码")});
    page->setYamText(QStringLiteral("123456"));
    page->setMimaText(QStringLiteral("pass1234"));
    page->setMimaText2(QStringLiteral("pass9999"));
    page->clickNext();
    auto *details = qobject_cast<RegisterThiredPage *>(m_env->window()->topScreen());
    QVERIFY(details);
    QCOMPARE(details->title(), QStringLiteral("店铺信息"));
    QCOMPARE(details->captchaKey(), QStringLiteral("k1"));
    QCOMPARE(details->captchaContent(), QStringLiteral("123456"));
    QCOMPARE(details->password(), QStringLiteral("pass1234"));
    QCOMPARE(details->repeatPassword(), QStringLiteral("pass9999"));
    QCOMPARE(m_env->server.receivedCount(), 0);

    // Reset: "shop.forget_password"; any failure reads "验证码有误"; success ends on the last page.
    page = openCodeStep(1);
    QVERIFY(page);
    page->setYamText(QStringLiteral("654321"));
    page->setMimaText(QStringLiteral("a"));
    page->setMimaText2(QStringLiteral("b"));
    // The service's own error text is not shown; the reset road always shows its fixed "验证码有误".
    m_env->server.enqueue(
        FixtureServer::envelopeReply(JsonValue(), 10006, QStringLiteral("两次输入的密码不一致")));
    page->clickNext();
    QVERIFY(waitUntil([] { return ToastService::instance()->history().size() == 2; }));
    QCOMPARE(ToastService::instance()->texts().last(), QStringLiteral("验证码有误"));
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("shop.forget_password"));
    QCOMPARE(request.params.keys(), (QStringList{"shop_phone", "captcha_key", "captcha_content",
                                                 "new_password", "repeat_password"}));
    QCOMPARE(request.params.value("shop_phone").toString(), QStringLiteral("13800001111"));
    QCOMPARE(request.params.value("captcha_content").toString(), QStringLiteral("654321"));

    // An empty success envelope is enough to reach the last page.
    m_env->server.enqueue(FixtureServer::envelopeReply(JsonValue()));
    page->clickNext();
    QVERIFY(waitUntil([this] { return m_env->window()->topScreen()->className() == "RegisterFouthPage"; }));
    auto *last = qobject_cast<RegisterFouthPage *>(m_env->window()->topScreen());
    QCOMPARE(last->title(), QStringLiteral("修改成功"));
    QCOMPARE(last->which(), 1);
    QCOMPARE(last->titleA(), QStringLiteral("密码修改成功"));
    QVERIFY(last->labelsHidden());
    QCOMPARE(last->backBtn()->title(), QStringLiteral("返回"));
    QVERIFY(last->navigationLeft());

    // "返回": a new sign-in screen as the window's root.
    last->backBtn()->click();
    QCOMPARE(m_env->window()->rootKind(), Navigator::RootKind::SignIn);
    QCOMPARE(m_env->window()->stack(0).size(), 1);
    QCOMPARE(m_env->window()->topScreen()->className(), QStringLiteral("LoginPage"));
}

// Each row leaves one field empty with the fields before it filled, so the first failing check
// names it. In the last row every field is a single space, which passes the text checks, and no
// type is chosen.
void TestRegister::detailsChecksInOrder_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("typeChosen");
    QTest::addColumn<QString>("toast");
    QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << true << "请输入店铺名称";
    QTest::newRow("contact") << QStringList{"店", "", "1", "", ""} << true << "请输入店铺联系人";
    QTest::newRow("phone") << QStringList{"店", "人", "", "址", "9"} << true << "请输入联系方式";
    QTest::newRow("address") << QStringList{"店", "人", "1", "", "9"} << true << "请输入店铺地址";
    QTest::newRow("orders") << QStringList{"店", "人", "1", "址", ""} << true << "请输入日均单量";
    QTest::newRow("type") << QStringList{" ", " ", " ", " ", " "} << false << "请选择商家平台";
}

void TestRegister::detailsChecksInOrder()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, typeChosen);
    QFETCH(QString, toast);
    m_env->app()->showLoginPage();
    auto *page = new RegisterThiredPage;
    QVERIFY(m_env->window()->push(page));
    QCOMPARE(page->sumbit()->title(), QStringLiteral("下一步"));
    // The order is shop name, contact, phone, address and daily orders.
    page->setFields(fields.at(0), fields.at(1), fields.at(2), fields.at(3), fields.at(4));
    if (typeChosen)
        page->passValue(QStringLiteral("餐饮"), QStringLiteral("1"));
    page->clickNext();
    QCOMPARE(ToastService::instance()->texts(), QStringList{toast});
    // A refused check shows no HUD and sends nothing, which the count checked after 50 ms
    // confirms.
    QVERIFY(!page->HUD());
    QTest::qWait(50);
    QCOMPARE(m_env->server.receivedCount(), 0);
}

void TestRegister::shopTypeListAndShopAdd()
{
    m_env->app()->showLoginPage();
    auto *page = new RegisterThiredPage;
    page->setCaptchaKey(QStringLiteral("sms5"));
    page->setCaptchaContent(QStringLiteral("112233"));
    page->setPassword(QStringLiteral("pw123456"));
    page->setRepeatPassword(QStringLiteral("pw123456"));
    QVERIFY(m_env->window()->push(page));

    // The type list: one row per member, in the answer's order; a tap marks, hands back and closes.
    m_env->server.enqueue(
        QStringLiteral("shop.get_type"),
        FixtureServer::envelopeReply(JsonObject{{"3", "超市"}, {"1", "餐饮"}, {"2", "<b>鲜花</b>"}}));
    page->selectShopType();
    auto *types = qobject_cast<ShopTypePage *>(m_env->window()->topScreen());
    QVERIFY(types);
    QCOMPARE(types->title(), QStringLiteral("商家类型"));
    QVERIFY(waitUntil([types] { return types->types()->count() == 3; }));
    QCOMPARE(m_env->server.lastReceived().params.size(), 0);
    COMPARE_MODEL_ROWS(types->types(), (QList<QByteArray>{"key", "title"}),
                       (QList<QVariantList>{{"3", "超市"}, {"1", "餐饮"}, {"2", "<b>鲜花</b>"}}));
    // Row 1 is key "1" and title "餐饮". The form then shows the title with two leading spaces and
    // keeps "1" as its value, and the type list has closed.
    types->didSelectRow(1);
    QCOMPARE(m_env->window()->topScreen(), page);
    QCOMPARE(page->label(), QStringLiteral("  餐饮"));
    QCOMPARE(page->value(), std::optional<QString>(QStringLiteral("1")));

    // A type list whose answer is no object, or fails: no rows.
    m_env->server.enqueue(QStringLiteral("shop.get_type"), FixtureServer::envelopeReply(JsonValue("x")));
    page->selectShopType();
    types = qobject_cast<ShopTypePage *>(m_env->window()->topScreen());
    QVERIFY(m_env->server.waitForRequests(2));
    QTest::qWait(50);
    QCOMPARE(types->types()->count(), 0);
    types->backClick();

    // "shop.add" with the form, the step before's values and the app-wide position and city.
    m_env->app()->setLan(QStringLiteral("22.540503"));
    m_env->app()->setLon(QStringLiteral("113.934528"));
    m_env->app()->setCity(QStringLiteral("深圳市"));
    // Fields are sent as typed: day_total keeps its leading space (" 30"), and shop_phone comes
    // from this form's contact field.
    page->setFields(QStringLiteral("小店"), QStringLiteral("王五"), QStringLiteral("0755-1234"),
                    QStringLiteral("科技园1号"), QStringLiteral(" 30"));
    m_env->server.enqueue(QStringLiteral("shop.add"),
                          FixtureServer::envelopeReply(JsonValue(), 10006, QStringLiteral("短信验证码错误")));
    page->clickNext();
    // The HUD is on while "shop.add" runs and off after its answer, success or failure.
    QVERIFY(page->HUD());
    QVERIFY(waitUntil([page] { return !page->HUD(); }));
    QCOMPARE(ToastService::instance()->texts().last(), QStringLiteral("短信验证码错误"));
    const FixtureServer::ReceivedRequest request = m_env->server.lastReceived();
    QCOMPARE(request.serviceMethod, QStringLiteral("shop.add"));
    // Thirteen keys in this order when a position and city are set. captcha_content and the
    // passwords are the values set on the page before it was pushed.
    QCOMPARE(request.params.keys(),
             (QStringList{"captcha_key", "shop_name", "captcha_content", "shop_phone", "new_password",
                          "repeat_password", "shop_operator_name", "address", "city", "latitude", "longitude",
                          "day_total", "type"}));
    QCOMPARE(request.params.value("captcha_content").toString(), QStringLiteral("112233"));
    QCOMPARE(request.params.value("shop_phone").toString(), QStringLiteral("0755-1234"));
    QCOMPARE(request.params.value("day_total").toString(), QStringLiteral(" 30"));
    QCOMPARE(request.params.value("type").toString(), QStringLiteral("1"));
    QCOMPARE(m_env->window()->topScreen(), page);

    // Without a position the three are left out; success ends on the registration's last page.
    m_env->app()->setLan(std::nullopt);
    m_env->app()->setLon(std::nullopt);
    m_env->app()->setCity(std::nullopt);
    m_env->server.enqueue(QStringLiteral("shop.add"),
                          FixtureServer::envelopeReply(JsonObject{{"shop_id", "9"}}));
    page->clickNext();
    QVERIFY(waitUntil([this] { return m_env->window()->topScreen()->className() == "RegisterFouthPage"; }));
    QVERIFY(!m_env->server.lastReceived().params.contains("latitude"));
    QVERIFY(!m_env->server.lastReceived().params.contains("city"));
    auto *last = qobject_cast<RegisterFouthPage *>(m_env->window()->topScreen());
    QCOMPARE(last->title(), QStringLiteral("注册完成"));
    QVERIFY(!last->labelsHidden());
    QVERIFY(!page->HUD());
    // Back shows the form as it was.
    last->backClick();
    QCOMPARE(m_env->window()->topScreen(), page);
    QCOMPARE(page->property("shopName").toString(), QStringLiteral("小店"));
}

void TestRegister::positionAndCityFromTheMapKit()
{
    // The fake platform supplies the location service and map kit that the details page picks up
    // when pushed.
    FakePlatform platform;
    m_env->app()->setPlatform(platform.platform());
    m_env->app()->showLoginPage();
    auto *page = new RegisterThiredPage;
    QVERIFY(m_env->window()->push(page));
    auto *location = qobject_cast<FakeLocationService *>(page->locationService());
    QVERIFY(location);
    QCOMPARE(location->distanceFilter(), 20.0);
    QVERIFY(location->isRunning());

    // Coordinates are kept as text with six decimals, rounded: 22.5405031 becomes "22.540503" and
    // 113.9345287 becomes "113.934529". Each position report starts one reverse geocode search.
    location->deliverFix(22.5405031, 113.9345287);
    QCOMPARE(m_env->app()->lan(), std::optional<QString>(QStringLiteral("22.540503")));
    QCOMPARE(m_env->app()->lon(), std::optional<QString>(QStringLiteral("113.934529")));
    QCOMPARE(platform.map->geoCodeSearches().size(), 1);
    FakeGeoCodeSearch *search = platform.map->geoCodeSearches().first();
    QCOMPARE(search->reverseRequests().size(), 1);
    search->finishReverseGeoCode(0, QStringLiteral("科技园"), QStringLiteral("深圳市"));
    QCOMPARE(m_env->app()->city(), std::optional<QString>(QStringLiteral("深圳市")));

    // A new fix makes a new search; a failed result changes nothing.
    location->deliverFix(23.5, 114.0);
    QCOMPARE(platform.map->geoCodeSearches().size(), 2);
    QVERIFY(!platform.map->geoCodeSearches().first());
    // A search ending with a non-zero status leaves the city as it was.
    platform.map->geoCodeSearches().last()->finishReverseGeoCode(-1, QString(), QString());
    QCOMPARE(m_env->app()->city(), std::optional<QString>(QStringLiteral("深圳市")));

    // Off screen the fixes do not reach the screen; back on screen the service is started again.
    m_env->server.enqueue(QStringLiteral("shop.get_type"), FixtureServer::envelopeReply(JsonObject{}));
    page->selectShopType();
    location->deliverFix(30.0, 120.0);
    QCOMPARE(m_env->app()->lan(), std::optional<QString>(QStringLiteral("23.500000")));
    // Popping back restarts the service, so the next reading is applied again.
    m_env->window()->pop();
    location->deliverFix(31.0, 121.0);
    QCOMPARE(m_env->app()->lan(), std::optional<QString>(QStringLiteral("31.000000")));
}

void TestRegister::newShopRegistersAndSignsInAtTheSandbox()
{
    QStringList log;
    // The sandbox writes its log into log, which is where smsCodeFromLog finds the code sent to a
    // phone.
    SandboxServer sandbox(testOptions(&log));
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    m_env->useEndpoint(sandbox.endpoint());
    const QString phone = QStringLiteral("13712345678");
    const QString password = QStringLiteral("newshop2026");

    RegisterPage *first = openFirstStep(0);
    QVERIFY(first);
    QVERIFY(waitUntil([first] { return first->captcha()->hasImage(); }));
    QString imageCode;
    // The sandbox's state lists each image captcha with its code, so the test reads the answer for
    // the key the step holds.
    const JsonValue state = simCall(sandbox, QStringLiteral("/sim/state"));
    for (const JsonValue &captcha : state["captchas"].toArray()) {
        if (captcha["captcha_key"].text() == first->captcha_key())
            imageCode = captcha["code"].text();
    }
    QVERIFY(!imageCode.isEmpty());
    first->setTextPhone(phone);
    first->setTextYzm(imageCode);
    first->nextClick();
    QVERIFY(waitUntil([this] { return m_env->window()->topScreen()->className() == "RegisterSendPage"; }));
    auto *code = qobject_cast<RegisterSendPage *>(m_env->window()->topScreen());
    const QString smsCode = smsCodeFromLog(log, phone);
    QVERIFY(!smsCode.isEmpty());
    code->setYamText(smsCode);
    code->setMimaText(password);
    code->setMimaText2(password);
    code->clickNext();

    auto *details = qobject_cast<RegisterThiredPage *>(m_env->window()->topScreen());
    QVERIFY(details);
    details->selectShopType();
    auto *types = qobject_cast<ShopTypePage *>(m_env->window()->topScreen());
    QVERIFY(types);
    QVERIFY(waitUntil([types] { return types->types()->count() > 0; }));
    types->didSelectRow(0);
    details->setFields(QStringLiteral("新开小馆"), QStringLiteral("赵六"), QStringLiteral("075588886666"),
                       QStringLiteral("南山区科技园2号"), QStringLiteral("40"));
    details->clickNext();
    QVERIFY(waitUntil([this] { return m_env->window()->topScreen()->className() == "RegisterFouthPage"; }));
    // The whole registration road runs without a single toast.
    QVERIFY(ToastService::instance()->history().isEmpty());

    auto *last = qobject_cast<RegisterFouthPage *>(m_env->window()->topScreen());
    // The new phone and password sign in, reaching the home root.
    last->backToLogin();
    auto *login = qobject_cast<LoginPage *>(m_env->window()->topScreen());
    QVERIFY(login);
    login->setTextName(phone);
    login->setTextPwd(password);
    login->loginClick();
    QVERIFY(waitUntil([this] { return m_env->window()->rootKind() == Navigator::RootKind::Home; }));
}

void TestRegister::resetChangesThePasswordAtTheSandbox()
{
    QStringList log;
    SandboxServer sandbox(testOptions(&log));
    QVERIFY2(sandbox.start(0) != 0, qPrintable(sandbox.errorText()));
    m_env->useEndpoint(sandbox.endpoint());
    const QString phone = SandboxService::DemoPhone;
    const QString password = QStringLiteral("reset-2026");

    RegisterPage *first = openFirstStep(1);
    QVERIFY(first);
    QVERIFY(waitUntil([first] { return first->captcha()->hasImage(); }));
    // Returns an empty string when no captcha in the state has the key.
    const auto imageCodeOf = [&sandbox](const QString &key) {
        const JsonValue state = simCall(sandbox, QStringLiteral("/sim/state"));
        for (const JsonValue &captcha : state["captchas"].toArray()) {
            if (captcha["captcha_key"].text() == key)
                return captcha["code"].text();
        }
        return QString();
    };
    first->setTextPhone(phone);
    first->setTextYzm(imageCodeOf(first->captcha_key()));
    first->nextClick();
    QVERIFY(waitUntil([this] { return m_env->window()->topScreen()->className() == "RegisterSendPage"; }));
    auto *code = qobject_cast<RegisterSendPage *>(m_env->window()->topScreen());

    // A re-send through the overlay: a new code under the same key.
    const QString firstCode = smsCodeFromLog(log, phone);
    code->yamClick();
    AlertViewPage *alert = code->alert();
    QVERIFY(waitUntil([alert] { return alert->captcha()->hasImage(); }));
    alert->setTextFiled(imageCodeOf(alert->captcha_key()));
    alert->sureBtn();
    QVERIFY(waitUntil([code] { return code->childScreens().isEmpty(); }));
    const QString smsCode = smsCodeFromLog(log, phone);
    QVERIFY(!smsCode.isEmpty());
    // The re-send counts as done if the code changed, or if the log shows two SMS sends.
    QVERIFY(smsCode != firstCode || log.filter(QStringLiteral("SMS code for")).size() == 2);

    code->setYamText(smsCode);
    code->setMimaText(password);
    code->setMimaText2(password);
    code->clickNext();
    QVERIFY(waitUntil([this] { return m_env->window()->topScreen()->className() == "RegisterFouthPage"; }));
    QVERIFY(ToastService::instance()->history().isEmpty());

    // After the reset the old demo password is refused and the new one signs in.
    QVERIFY(!signInAs(phone, testOptions().demoPassword));
    QVERIFY(signInAs(phone, password));
}

QTEST_MAIN(TestRegister)
#include "tst_register.moc"
