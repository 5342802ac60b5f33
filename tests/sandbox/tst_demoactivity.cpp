// Demo couriers: each round moves the demo shop's oldest order of each step on, until none is left.

#include "demoactivity.h"
#include "demodata.h"
#include "sandboxdb.h"
#include "sandboxserver.h"
#include "sandboxtesting.h"

#include <QtTest>

class TestDemoActivity : public QObject
{
    Q_OBJECT

private slots:
    void roundsMoveOrdersOn()
    {
        SandboxServer server(testOptions(nullptr, false));
        QVERIFY(server.start(0) != 0);
        SandboxService &service = server.service();
        auto count = [&service](const char *state, qint64 shop = DemoData::DemoShopId) {
            return service.db()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE shop_id = ? AND order_status = ?"),
                        {shop, QString::fromLatin1(state)})
                .toInt();
        };
        const int waiting = count("10");
        const int finished = count("40");
        const int otherShop = count("10", DemoData::SecondShopId);
        QVERIFY(waiting > 0);
        const QVariant oldest = service.db().scalar(
            QStringLiteral("SELECT id FROM orders WHERE shop_id = ? AND order_status = '10'"
                           " ORDER BY create_time, id LIMIT 1"),
            {qint64(DemoData::DemoShopId)});

        DemoActivity activity(service, 0);
        QCOMPARE(activity.step(), 3);
        QCOMPARE(count("10"), waiting - 1);
        QCOMPARE(count("40"), finished + 1);
        QCOMPARE(count("10", DemoData::SecondShopId), otherShop);
        // The waiting order a courier took has a courier and its time.
        QSqlQuery q = service.db().query(
            QStringLiteral("SELECT order_status, courier_id, comfirm_time FROM orders WHERE id = ?"),
            {oldest});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("20"));
        QVERIFY(q.value(1).toString() != QLatin1String("0"));
        QVERIFY(!q.value(2).isNull());

        // In the end every pending order is delivered, and nothing moves any more.
        for (int i = 0; i < 100 && activity.step() > 0; ++i) {
        }
        QCOMPARE(count("10") + count("20") + count("30"), 0);
        QCOMPARE(activity.step(), 0);
    }
};

QTEST_MAIN(TestDemoActivity)
#include "tst_demoactivity.moc"
