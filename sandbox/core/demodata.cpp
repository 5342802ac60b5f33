/*
 * Writes a complete demo data set into the sandbox database: two shops sharing one password hash,
 * the platform and courier lists, orders in many states, the demo shop's balance history and both
 * shops' messages. DemoData::write runs a Writer, whose run() does each insert step in a fixed
 * order inside one transaction. It commits after setting the "demo" meta flag. All times come from
 * the service's current time and the start of today in Shanghai time. Random values come from a
 * fixed seed, so adding, removing or moving any draw changes every value drawn after it.
 */
#include "demodata.h"

#include "sandboxservice.h"

#include <QRandomGenerator>
#include <QSqlQuery>

namespace {

// isShow is stored as text, "1" or "0"; only the entry at position 5 has "0".
struct Platform
{
    int id;
    const char *name;
    const char *isShow;
    int sort;
};
// Array position is not the id. order() picks by position modulo six, so position 5 gives id 5,
// the one it treats as off-line, while position 4 gives id 0.
const Platform Platforms[] = {
    {1, "美味外卖", "1", 1}, {2, "快点送", "1", 2},   {3, "饭团外卖", "1", 3},
    {4, "口福到家", "1", 4}, {0, "其他平台", "1", 5}, {5, "线下订单", "0", 6},
};
// Orders may name a platform the list no longer has.
const char *const RetiredPlatformName = "邻里团购";

struct Courier
{
    const char *id;
    const char *name;
    const char *phone;
};
const Courier Couriers[] = {
    {"2001", "张伟", "13700000001"}, {"2002", "王芳", "13700000002"},    {"2003", "李强", "13700000003"},
    {"2004", "陈静", "13700000004"}, {"2005", "黄磊", "13700000005"},    {"2006", "赵敏", "13700000006"},
    {"2007", "Tom", "13700000007"},  {"2008", "Jack Li", "13700000008"}, {"2009", "阿杰", "13700000009"},
};

const char *const Addresses[] = {
    "深圳市南山区科技园南区深南大道9998号",
    "深圳市南山区海德三道126号卓越后海中心",
    "深圳市南山区蛇口望海路1188号",
    "深圳市南山区南海大道3688号",
    "深圳市南山区白石路3333号",
    "深圳市南山区桃园路2号田厦国际中心",
};

const char *const Remarks[] = {"", "不要辣", "请尽快送达", "放门卫室", "", "多带餐具"};

class Writer
{
public:
    // The fixed seed repeats the same draws on each run, while timestamps follow the service's
    // clock; m_today is the start of the current Shanghai day in epoch seconds.
    explicit Writer(SandboxService &service)
        : m_service(service), m_db(service.db()), m_random(20160929), m_now(service.now().toSecsSinceEpoch()),
          m_today(ShanghaiTime::startOfDay(ShanghaiTime::date(service.now())))
    {
    }

    void run()
    {
        SandboxTransaction t(m_db);
        // Hashed once and used for both shops, so both demo phones log in with the same demo
        // password.
        const QString hash = m_service.hashPassword(m_service.options().demoPassword);
        shops(hash);
        platforms();
        couriers();
        orders();
        // Must follow shops(), since it updates the demo shop row inserted there.
        balances();
        messages();
        // Written inside the same transaction, so the flag is committed together with the data it
        // marks.
        m_db.setMeta(QStringLiteral("demo"), QStringLiteral("1"));
        t.commit();
    }

private:
    void shops(const QString &hash)
    {
        // The demo shop leaves its balance columns to their defaults and branch_name NULL;
        // balances() fills in its balance later.
        m_db.query(QStringLiteral(
                       "INSERT INTO shops (id, phone, password_hash, shop_name, branch_id, branch_name, type,"
                       " shop_operator_name, contact_phone, latitude, longitude, address, city, day_total,"
                       " logic_type, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {DemoData::DemoShopId, SandboxService::DemoPhone, hash, QStringLiteral("小王餐厅"),
                    QStringLiteral("0"), QVariant(QMetaType::fromType<QString>()), QStringLiteral("1"),
                    QStringLiteral("王小明"), SandboxService::DemoPhone, QStringLiteral("22.540503"),
                    QStringLiteral("113.934528"), QStringLiteral("深圳市南山区科技园南路18号"),
                    QStringLiteral("深圳市"), QStringLiteral("80"), QStringLiteral("1"), m_now - 90 * 86400});
        // The second shop starts with 20000 in both balance columns, matching the single top-up
        // record that balances() writes for it.
        m_db.query(QStringLiteral(
                       "INSERT INTO shops (id, phone, password_hash, shop_name, branch_id, branch_name, type,"
                       " shop_operator_name, contact_phone, latitude, longitude, address, city, day_total,"
                       " logic_type, created, balance, valid_balance)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {DemoData::SecondShopId, SandboxService::SecondDemoPhone, hash,
                    QStringLiteral("城市速递便利店"), QStringLiteral("12"), QStringLiteral("福田分店"),
                    QStringLiteral("3"), QStringLiteral("李娜"), QStringLiteral("0755-83000012"),
                    QStringLiteral("22.543096"), QStringLiteral("114.057865"),
                    QStringLiteral("深圳市福田区福华三路88号"), QStringLiteral("深圳市"),
                    QStringLiteral("40"), QStringLiteral("city"), m_now - 60 * 86400, 20000, 20000});
    }

    void platforms()
    {
        for (const Platform &p : Platforms)
            m_db.query(QStringLiteral("INSERT INTO platforms (id, name, is_show, sort) VALUES (?, ?, ?, ?)"),
                       {p.id, QString::fromUtf8(p.name), QString::fromUtf8(p.isShow), p.sort});
        // Only the demo shop is linked to platforms: ids 1 and 2, at positions 0 and 1.
        m_db.query(
            QStringLiteral(
                "INSERT INTO shop_platforms (shop_id, platform_id, position) VALUES (?, 1, 0), (?, 2, 1)"),
            {DemoData::DemoShopId, DemoData::DemoShopId});
    }

    void couriers()
    {
        int sort = 0;
        for (const Courier &c : Couriers)
            m_db.query(
                QStringLiteral("INSERT INTO couriers (id, name, phone, sort) VALUES (?, ?, ?, ?)"),
                {QString::fromUtf8(c.id), QString::fromUtf8(c.name), QString::fromUtf8(c.phone), sort++});
    }

    // bounded(low, high) excludes high, so cents(150, 1200) yields a multiple of ten from 1500 to
    // 11990.
    qint64 cents(int low, int high) { return qint64(m_random.bounded(low, high)) * 10; }

    // Twelve digit draws; it is called only for orders that are not off-line, so it shifts the
    // draws of later orders.
    QString serial()
    {
        QString s;
        for (int i = 0; i < 12; ++i)
            s += QChar(u'0' + int(m_random.bounded(10)));
        return s;
    }

    // One order. State "20"/"30"/"40" orders carry the times of the steps they went through.
    void order(qint64 shopId, const QString &status, qint64 created, int platformIndex, bool withCourier,
               int isRetry, const QString &cancelType = QString())
    {
        const int platformCount = int(std::size(Platforms));
        QString platformId;
        QString platformName;
        // A negative index stands for the retired platform, stored under id 6, which the platforms
        // table lacks.
        if (platformIndex < 0) {
            platformId = QStringLiteral("6");
            platformName = QString::fromUtf8(RetiredPlatformName);
        } else {
            // Non-negative indexes wrap, so index 7 selects position 1.
            const Platform &p = Platforms[platformIndex % platformCount];
            platformId = QString::number(p.id);
            platformName = QString::fromUtf8(p.name);
        }
        // Off-line orders use order_sn as their serial number and get a reserve time an hour after
        // creation, plus receiver name, phone, address and coordinates. Other orders leave those
        // NULL and the coordinates "0".
        const bool offline = platformId == QLatin1String("5");
        const qint64 amount = cents(150, 1200);
        const QString collect = m_random.bounded(3) == 0 ? QStringLiteral("1") : QStringLiteral("2");
        // The courier, address and phone are drawn for every order, even where they go unused.
        const Courier &courier = Couriers[m_random.bounded(int(std::size(Couriers)))];
        // level counts the courier steps a state has passed: one for 20, two for 30, three for 40
        // and none for any other state.
        const int level = status == QLatin1String("20")   ? 1
                          : status == QLatin1String("30") ? 2
                          : status == QLatin1String("40") ? 3
                                                          : 0;
        // Step n falls n × 600 s after creation, capped at now, and is NULL beyond the level. A 30
        // order created at 10:00 gets 10:10 and 10:20, with arrive_time NULL. If created at 09:55
        // with now at 10:05, both become 10:05.
        auto step = [&](int n) {
            return level >= n ? QVariant(std::min(created + n * 600, m_now))
                              : QVariant(QMetaType::fromType<qint64>());
        };
        // States 98 and 99 both get a cancel time 300 s after creation, capped at now, plus the
        // given cancel type; other states leave both NULL.
        const bool cancelled = status == QLatin1String("98") || status == QLatin1String("99");
        // Without a courier, courier_id is "0" and confirm_id is NULL.
        const QString courierId = withCourier ? QString::fromUtf8(courier.id) : QStringLiteral("0");
        const QString address = QString::fromUtf8(Addresses[m_random.bounded(int(std::size(Addresses)))]);
        // 136 followed by an eight-digit draw makes an 11-digit number.
        const QString phone = QStringLiteral("136%1").arg(m_random.bounded(10000000, 99999999));
        // The creation day in Shanghai time plus the run-wide counter, padded to eight digits. The
        // fifth order written ends in 00000005. The counter is shared by both shops.
        QString sn = ShanghaiTime::date(created).toString(QStringLiteral("yyyyMMdd"));
        sn += QStringLiteral("%1").arg(++m_sequence, 8, 10, QLatin1Char('0'));
        m_db.query(
            QStringLiteral(
                "INSERT INTO orders (shop_id, serial_number, platform_id, platform_name, order_status,"
                " order_amount, actual_amount, discount_amount, is_collect, reserve_time, receive_name,"
                " receive_phone, address, latitude, longitude, create_time, comfirm_time, delivery_time,"
                " arrive_time, cancel_time, cancel_type, confirm_id, courier_id, remark, is_retry, order_sn,"
                " add_type) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)"),
            {shopId,
             offline ? sn : serial(),
             platformId,
             platformName,
             status,
             amount,
             amount,
             collect,
             offline ? QVariant(created + 3600) : QVariant(QMetaType::fromType<qint64>()),
             offline ? QVariant(QStringLiteral("陈先生")) : QVariant(QMetaType::fromType<QString>()),
             offline ? QVariant(phone) : QVariant(QMetaType::fromType<QString>()),
             offline ? QVariant(address) : QVariant(QMetaType::fromType<QString>()),
             offline ? QStringLiteral("22.53") : QStringLiteral("0"),
             offline ? QStringLiteral("113.93") : QStringLiteral("0"),
             created,
             step(1),
             step(2),
             step(3),
             cancelled ? QVariant(std::min(created + 300, m_now)) : QVariant(QMetaType::fromType<qint64>()),
             cancelled ? QVariant(cancelType) : QVariant(QMetaType::fromType<QString>()),
             withCourier ? QVariant(courierId) : QVariant(QMetaType::fromType<QString>()),
             courierId,
             QString::fromUtf8(Remarks[m_random.bounded(int(std::size(Remarks)))]),
             isRetry,
             sn,
             offline ? QStringLiteral("1") : QString()});
    }

    // Spreads n moments over today up to now (a little past it right after midnight).
    qint64 todayAt(int i, int n) const
    {
        // Moment i is (i + 1) / (n + 1) of the span. At noon the span is 43200 s, so todayAt(0,
        // 30) falls 1393 s past midnight and todayAt(29, 30) 41806 s past. For i below n, moments
        // stay before now once 120 s of the day have passed.
        const qint64 span = std::max<qint64>(m_now - m_today, 120);
        return m_today + (i + 1) * span / (n + 1);
    }

    void orders()
    {
        const qint64 shop = DemoData::DemoShopId;
        // Today's 25 pending orders: ten waiting (half of them re-sendable), ten accepted (three without a
        // courier yet), five in delivery.
        for (int i = 0; i < 25; ++i) {
            // Kinds 0 and 1 give state 10, kinds 2 and 3 give 20, and kind 4 gives 30.
            const int kind = i % 5;
            const QString status = kind < 2   ? QStringLiteral("10")
                                   : kind < 4 ? QStringLiteral("20")
                                              : QStringLiteral("30");
            // Among the accepted orders, i = 3, 13 and 23 get no courier.
            const bool courier =
                status != QLatin1String("10") && !(status == QLatin1String("20") && i % 10 == 3);
            // Index -1 is the retired platform, and i % 6 == 5 makes orders 5, 11, 17 and 23
            // off-line.
            const int platformIndex = i == 7 ? -1 : i % 6;
            // These orders take slots 0 to 24 of 30; slots 26 to 29 go to today's finished and
            // cancelled orders below.
            order(shop, status, todayAt(i, 30), platformIndex, courier,
                  status == QLatin1String("10") && i % 2 == 0 ? 1 : 2);
        }
        // Finished and cancelled orders over the last six days and today.
        for (int day = 0; day <= 6; ++day) {
            for (int i = 0; i < 3; ++i) {
                // On past days the three orders fall at 09:00, 10:30 and 12:00.
                const qint64 created =
                    day == 0 ? todayAt(26 + i % 3, 30) : m_today - day * 86400 + 9 * 3600 + i * 5400;
                order(shop, QStringLiteral("40"), created, (day + i) % 6, true, 2);
            }
            // Days 1, 3 and 5 each get one cancelled order at 15:00, state 98 on day 3 and 99
            // otherwise. Their cancel types are 2, 4 and 2 (day % 4 + 1).
            if (day % 2 == 1) {
                const qint64 created = m_today - day * 86400 + 15 * 3600;
                order(shop, day == 3 ? QStringLiteral("98") : QStringLiteral("99"), created, day % 6, false,
                      2, QString::number(day % 4 + 1));
            }
        }
        order(shop, QStringLiteral("99"), todayAt(29, 30), 1, false, 2, QStringLiteral("2"));
        // Off-line orders to one receiver at two addresses, for the address look-up.
        for (int i = 0; i < 3; ++i) {
            // OFFSET i picks the first three off-line demo-shop orders by id. They get the same
            // phone and addresses 0, 1, 0.
            m_db.query(
                QStringLiteral("UPDATE orders SET receive_phone = '13612345678', address = ? WHERE id = ?"),
                {QString::fromUtf8(Addresses[i % 2]),
                 m_db.scalar(QStringLiteral("SELECT id FROM orders WHERE shop_id = ? AND platform_id = '5'"
                                            " ORDER BY id LIMIT 1 OFFSET ?"),
                             {shop, i})});
        }
        // The second shop's own orders.
        const qint64 other = DemoData::SecondShopId;
        // All four orders use platform position 5, so they are off-line.
        order(other, QStringLiteral("10"), todayAt(3, 10), 5, false, 1);
        order(other, QStringLiteral("20"), todayAt(5, 10), 5, true, 2);
        order(other, QStringLiteral("40"), m_today - 86400 + 10 * 3600, 5, true, 2);
        order(other, QStringLiteral("99"), m_today - 2 * 86400 + 11 * 3600, 5, false, 2, QStringLiteral("1"));
    }

    void balanceRecord(qint64 shopId, const QString &type, const QString &status, qint64 amount,
                       qint64 balance, qint64 created)
    {
        m_db.query(
            QStringLiteral(
                "INSERT INTO balance_records (shop_id, balance_type, status, amount, balance, create_time)"
                " VALUES (?, ?, ?, ?, ?, ?)"),
            {shopId, type, status, amount, balance, created});
    }

    void balances()
    {
        const qint64 shop = DemoData::DemoShopId;
        qint64 balance = 0;
        // Runs oldest day first, so each record holds the running total after it.
        for (int day = 6; day >= 1; --day) {
            const qint64 start = m_today - day * 86400;
            // 50000 goes in on days 6 and 3 only; day % 3 == 0 already covers day 6.
            if (day % 3 == 0 || day == 6) {
                balance += 50000;
                balanceRecord(shop, QStringLiteral("1"), QStringLiteral("1"), 50000, balance,
                              start + 8 * 3600);
            }
            for (int i = 0; i < 5; ++i) {
                // The fees are -500, -550, -600, -650 and -500, or -2800 a day.
                const qint64 fee = -(500 + 50 * (i % 4));
                balance += fee;
                balanceRecord(shop, QStringLiteral("2"), QStringLiteral("1"), fee, balance,
                              start + 10 * 3600 + i * 1800);
            }
            // The balance goes 47200 after day 6, then 44400, then 41600 + 650 = 42250 on day 4.
            // It reaches 89450 after day 3's top-up, then 86650 and 83850.
            if (day == 4) {
                balance += 650;
                balanceRecord(shop, QStringLiteral("4"), QStringLiteral("1"), 650, balance,
                              start + 18 * 3600);
            }
        }
        // Today: a top-up and 22 delivery fees, so that the day fills three pages of ten.
        const int todayCount = 23;
        for (int i = 0; i < todayCount; ++i) {
            // Today adds 30000 and fees of 500 + 50 × (i % 5) totalling 13150, so the balance ends
            // at 100700.
            const qint64 amount = i == 0 ? 30000 : -(500 + 50 * (i % 5));
            balance += amount;
            balanceRecord(shop, i == 0 ? QStringLiteral("1") : QStringLiteral("2"), QStringLiteral("1"),
                          amount, balance, todayAt(i, todayCount));
        }
        // Both balance columns take the last running total, so the shop row agrees with its newest
        // record.
        m_db.query(QStringLiteral(
                       "UPDATE shops SET balance = ?, valid_balance = ?, frozen_balance = 0 WHERE id = ?"),
                   {balance, balance, shop});
        // The second shop's only record, at 09:00 yesterday, matches the 20000 that shops()
        // stored.
        balanceRecord(DemoData::SecondShopId, QStringLiteral("1"), QStringLiteral("1"), 20000, 20000,
                      m_today - 86400 + 9 * 3600);
    }

    void messages()
    {
        static const char *const Titles[] = {"系统通知", "余额变动提醒", "订单提醒", "平台活动"};
        static const char *const Bodies[] = {
            "尊敬的商户，系统将于本周日凌晨2:00至4:00进行升级维护，届时暂停发单服务，请提前安排。",
            "您的账户余额发生变动，请进入我的余额查看明细。",
            "您有订单已被配送员接单，请及时备货。",
            "新用户首单立减5元活动进行中，欢迎参与。",
        };
        // Titles cycle through four kinds, numbered from 45 down to 1. Each message is 13 h older
        // than the previous one, the newest a minute before now. Message 5 is marked deleted,
        // leaving 44 shown.
        for (int i = 0; i < 45; ++i) {
            const int kind = i % 4;
            m_db.query(QStringLiteral("INSERT INTO messages (shop_id, title, content, create_time, deleted)"
                                      " VALUES (?, ?, ?, ?, ?)"),
                       {DemoData::DemoShopId,
                        QStringLiteral("%1（%2）").arg(QString::fromUtf8(Titles[kind])).arg(45 - i),
                        QString::fromUtf8(Bodies[kind]), m_now - qint64(i) * 13 * 3600 - 60, i == 5 ? 1 : 0});
        }
        // These leave deleted unset and lie a day apart, the newest two minutes before now.
        for (int i = 0; i < 3; ++i) {
            m_db.query(QStringLiteral(
                           "INSERT INTO messages (shop_id, title, content, create_time) VALUES (?, ?, ?, ?)"),
                       {DemoData::SecondShopId, QStringLiteral("福田分店通知（%1）").arg(i + 1),
                        QStringLiteral("本消息只发给城市速递便利店。"), m_now - qint64(i) * 86400 - 120});
        }
    }

    SandboxService &m_service;
    const SandboxDb &m_db;
    QRandomGenerator m_random;
    qint64 m_now;
    qint64 m_today;
    // Incremented before use, so the first order gets 1.
    int m_sequence = 0;
};

} // namespace

namespace DemoData {

void write(SandboxService &service)
{
    // A temporary Writer does all the writing in run().
    Writer(service).run();
}

} // namespace DemoData
