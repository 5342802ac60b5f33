// The push kit in an application without a GUI (a test, a tool): a remote notice is delivered as
// one that came in the foreground, since there is no GUI state to ask.

#include "pushkit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

class TestPushKitGuiless : public QObject
{
    Q_OBJECT

private slots:
    void remoteNoticeWithoutGuiApplication_data()
    {
        QTest::addColumn<QVariantMap>("notice");
        QTest::newRow("aps") << QVariantMap{{"aps", 1}};
        QTest::newRow("push_data") << QVariantMap{{"push_data", R"({"action":"message"})"}};
    }
    void remoteNoticeWithoutGuiApplication()
    {
        QFETCH(QVariantMap, notice);
        QVERIFY(QCoreApplication::instance());
        QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
        DesktopPushKit kit;
        QSignalSpy remote(&kit, &PushKit::remoteNotificationReceived);
        QVERIFY(kit.deliverNotice(notice));
        QCOMPARE(remote.size(), 1);
        QCOMPARE(remote.at(0).at(0).toMap(), notice);
        QVERIFY(remote.at(0).at(1).toBool());
    }
};

QTEST_GUILESS_MAIN(TestPushKitGuiless)
#include "tst_pushkitguiless.moc"
