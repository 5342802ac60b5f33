#include "pushkit.h"
#include "waituntil.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestPushKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The launch registers, then sets the kit up; the token follows later on the main loop, once.
    void tokenAfterRegistrationAndSetup()
    {
        DesktopPushKit kit;
        QSignalSpy tokens(&kit, &PushKit::deviceTokenReceived);
        kit.registerForRemoteNotifications(PushKit::Badge | PushKit::Sound | PushKit::Alert);
        QCoreApplication::processEvents();
        QCOMPARE(tokens.size(), 0); // not set up yet
        kit.setup({}, "pushkey", "sandbox", false);
        QCOMPARE(tokens.size(), 0); // never inside the launch step
        QVERIFY(waitUntil([&] { return tokens.size() == 1; }));
        kit.setup({}, "pushkey", "sandbox", false);
        kit.registerForRemoteNotifications(7);
        QCoreApplication::processEvents();
        QCOMPARE(tokens.size(), 1);

        const QByteArray token = tokens.at(0).at(0).toByteArray();
        QCOMPARE(token.size(), 32);
        QCOMPARE(token, kit.deviceToken());
        DesktopPushKit other;
        QCOMPARE(other.deviceToken(), token); // the same install keeps its token
    }

    void registrationIdFollowsTheToken()
    {
        DesktopPushKit kit;
        kit.registerForRemoteNotifications(7);
        kit.setup({}, "pushkey", "sandbox", false);
        QCOMPARE(kit.registrationId(), std::nullopt);
        kit.registerDeviceToken(kit.deviceToken());
        const auto id = kit.registrationId();
        QVERIFY(id.has_value());
        QVERIFY(QRegularExpression("^[0-9a-f]{19}$").match(*id).hasMatch());

        DesktopPushKit again;
        again.setup({}, "pushkey", "sandbox", false);
        again.registerDeviceToken(again.deviceToken());
        QCOMPARE(again.registrationId(), id);
    }

    // Without an application key the kit never gets a registration id.
    void noIdWithoutAppKey()
    {
        DesktopPushKit kit;
        QSignalSpy tokens(&kit, &PushKit::deviceTokenReceived);
        kit.registerForRemoteNotifications(7);
        kit.setup({}, QString(), "sandbox", false);
        QVERIFY(waitUntil([&] { return tokens.size() == 1; }));
        kit.registerDeviceToken(tokens.at(0).at(0).toByteArray());
        QCOMPARE(kit.registrationId(), std::nullopt);
    }

    void deliverNotice_data()
    {
        QTest::addColumn<QVariantMap>("notice");
        QTest::addColumn<int>("inApp");
        QTest::addColumn<int>("remote");

        const QString text = QStringLiteral(R"({"action":"message","app":"shop","platform":"all"})");
        QTest::newRow("in-app message") << QVariantMap{{"content", text}} << 1 << 0;
        QTest::newRow("remote notice")
            << QVariantMap{{"aps", QVariantMap{{"badge", 3}}}, {"push_data", text}} << 0 << 1;
        QTest::newRow("remote notice without data") << QVariantMap{{"aps", QVariantMap{}}} << 0 << 1;
        QTest::newRow("neither") << QVariantMap{{"title", "x"}} << 0 << 0;
        QTest::newRow("empty") << QVariantMap{} << 0 << 0;
    }
    void deliverNotice()
    {
        QFETCH(QVariantMap, notice);
        QFETCH(int, inApp);
        QFETCH(int, remote);
        DesktopPushKit kit;
        QSignalSpy inAppSpy(&kit, &PushKit::inAppMessage);
        QSignalSpy remoteSpy(&kit, &PushKit::remoteNotificationReceived);
        QCOMPARE(kit.deliverNotice(notice), inApp + remote > 0);
        QCOMPARE(inAppSpy.size(), inApp);
        QCOMPARE(remoteSpy.size(), remote);
        if (inApp)
            QCOMPARE(inAppSpy.at(0).at(0).toMap(), notice);
        if (remote) {
            QCOMPARE(remoteSpy.at(0).at(0).toMap(), notice);
            QCOMPARE(remoteSpy.at(0).at(1).toBool(),
                     QGuiApplication::applicationState() == Qt::ApplicationActive);
        }
    }
};

QTEST_MAIN(TestPushKit)
#include "tst_pushkit.moc"
