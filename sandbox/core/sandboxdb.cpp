/*
 * Opens a SQLite database through Qt's QSQLITE driver under a connection name made unique by a
 * process-wide counter, creates the missing tables and adds a column older files lack, and sends
 * every statement through query(), which prepares it, binds values by position and throws
 * SandboxDbError on failure. SandboxTransaction wraps begin() and commit() so that a scope left
 * without commit rolls back. The Money and ShanghaiTime helpers convert between decimal texts and
 * whole cents, and between epoch seconds and a fixed UTC+8 wall clock.
 */
#include "sandboxdb.h"

#include "jsonvalue.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>
#include <QTimeZone>

namespace {

// Atomic, so databases opened from different threads still get distinct connection names.
QAtomicInteger<quint64> connectionCounter;

// The tables. Times are epoch seconds (UTC); money is in cents.
const char *const Schema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS shops ("
    " id INTEGER PRIMARY KEY, phone TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
    " shop_name TEXT NOT NULL, branch_id TEXT, branch_name TEXT, is_enabled TEXT NOT NULL DEFAULT '1',"
    " type TEXT, shop_operator_name TEXT, contact_phone TEXT, latitude TEXT, longitude TEXT, address TEXT,"
    " city TEXT, day_total TEXT, balance INTEGER NOT NULL DEFAULT 0, frozen_balance INTEGER NOT NULL DEFAULT "
    "0,"
    " valid_balance INTEGER NOT NULL DEFAULT 0, logic_type TEXT NOT NULL DEFAULT '1', created INTEGER NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_hash TEXT PRIMARY KEY, shop_id INTEGER NOT NULL, created INTEGER NOT NULL,"
    " expires INTEGER NOT NULL, replaced INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS sessions_shop ON sessions (shop_id)",
    "CREATE TABLE IF NOT EXISTS platforms ("
    " id INTEGER PRIMARY KEY, name TEXT NOT NULL, is_show TEXT NOT NULL DEFAULT '1', sort INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS shop_platforms ("
    " shop_id INTEGER NOT NULL, platform_id INTEGER NOT NULL, position INTEGER NOT NULL,"
    " PRIMARY KEY (shop_id, platform_id))",
    "CREATE TABLE IF NOT EXISTS couriers ("
    " id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT NOT NULL, sort INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS orders ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id INTEGER NOT NULL, serial_number TEXT NOT NULL,"
    " platform_id TEXT NOT NULL, platform_name TEXT NOT NULL, order_status TEXT NOT NULL,"
    " order_amount INTEGER NOT NULL, actual_amount INTEGER NOT NULL, discount_amount INTEGER NOT NULL,"
    " is_collect TEXT NOT NULL, reserve_time INTEGER, receive_name TEXT, receive_phone TEXT, address TEXT,"
    " latitude TEXT, longitude TEXT, create_time INTEGER NOT NULL, comfirm_time INTEGER,"
    " delivery_time INTEGER, arrive_time INTEGER, cancel_time INTEGER, cancel_type TEXT,"
    " confirm_id TEXT, courier_id TEXT NOT NULL DEFAULT '0', remark TEXT, is_retry INTEGER NOT NULL DEFAULT "
    "2,"
    " order_sn TEXT NOT NULL UNIQUE, add_type TEXT)",
    "CREATE INDEX IF NOT EXISTS orders_shop ON orders (shop_id, create_time)",
    "CREATE TABLE IF NOT EXISTS balance_records ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id INTEGER NOT NULL, balance_type TEXT NOT NULL,"
    " status TEXT NOT NULL, amount INTEGER NOT NULL, balance INTEGER NOT NULL, create_time INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS balance_shop ON balance_records (shop_id, create_time)",
    "CREATE TABLE IF NOT EXISTS withdrawals ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id INTEGER NOT NULL, amount INTEGER NOT NULL,"
    " day TEXT NOT NULL, create_time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS payments ("
    " pay_sn TEXT PRIMARY KEY, shop_id INTEGER NOT NULL, amount INTEGER NOT NULL, payment_id TEXT NOT NULL,"
    " source TEXT, prepay_id TEXT, status TEXT NOT NULL DEFAULT 'pending', finish_time INTEGER,"
    " create_time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS messages ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id INTEGER NOT NULL, title TEXT NOT NULL,"
    " content TEXT NOT NULL, create_time INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS advice ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id INTEGER NOT NULL, content TEXT NOT NULL,"
    " create_time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS push_tokens ("
    " shop_id INTEGER PRIMARY KEY, token TEXT NOT NULL, update_time INTEGER NOT NULL)",
    // Registrations the push side issued to push kits; the secret is kept as its SHA-256, shop_id is
    // the shop the registration serves once a session bound it.
    "CREATE TABLE IF NOT EXISTS push_registrations ("
    " registration_id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, create_time INTEGER NOT NULL,"
    " shop_id INTEGER)",
    "CREATE INDEX IF NOT EXISTS push_registrations_time ON push_registrations (create_time)",
    "CREATE TABLE IF NOT EXISTS captchas ("
    " captcha_key TEXT PRIMARY KEY, kind TEXT NOT NULL, code TEXT NOT NULL, phone TEXT,"
    " create_time INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS captchas_time ON captchas (create_time)",
    // Wrong passwords of a shop since first_failure, and the end of its sign-in lock (0: none).
    "CREATE TABLE IF NOT EXISTS sign_in_failures ("
    " shop_id INTEGER PRIMARY KEY, failures INTEGER NOT NULL, first_failure INTEGER NOT NULL,"
    " locked_until INTEGER NOT NULL DEFAULT 0)",
};

// The tables clear() empties; it names all sixteen that Schema creates, so a table added to Schema
// needs an entry here too or a reset leaves its rows.
const char *const Tables[] = {"meta",     "shops",  "sessions",        "platforms",   "shop_platforms",
                              "couriers", "orders", "balance_records", "withdrawals", "payments",
                              "messages", "advice", "push_tokens",     "captchas",    "sign_in_failures",
                              "push_registrations"};

// A fixed offset of eight hours in seconds, with no daylight-saving rule.
constexpr int ShanghaiOffset = 8 * 3600;

} // namespace

SandboxDb::~SandboxDb()
{
    close();
}

bool SandboxDb::open(const QString &path)
{
    // Opening again first releases any connection this object already holds.
    close();
    const QString name = QStringLiteral("shop-sandbox-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    {
        // The handle lives in its own scope and is reset before removeDatabase, because Qt's
        // removeDatabase expects no QSqlDatabase copy of the connection to remain.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            m_error = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return false;
        }
    }
    m_connection = name;
    try {
        // Foreign-key enforcement is a per-connection SQLite setting, so it is set on each open. A
        // failure here or in createSchema closes the connection, leaving isOpen false.
        query(QStringLiteral("PRAGMA foreign_keys = ON"));
        createSchema();
    } catch (const SandboxDbError &e) {
        m_error = QString::fromUtf8(e.what());
        close();
        return false;
    }
    return true;
}

void SandboxDb::close()
{
    if (m_connection.isEmpty())
        return;
    {
        // false looks the connection up without opening it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    // Called after the handle's scope has ended, for the same reason as in open().
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

QSqlDatabase SandboxDb::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlQuery SandboxDb::query(const QString &sql, std::initializer_list<QVariant> values) const
{
    return query(sql, QVariantList(values));
}

QSqlQuery SandboxDb::query(const QString &sql, const QVariantList &values) const
{
    // Values bind positionally to the ? markers in the order given; the SQL text goes into the
    // thrown message to show which statement failed.
    QSqlQuery q(database());
    if (!q.prepare(sql))
        throw SandboxDbError(("prepare failed: " + q.lastError().text() + " in " + sql).toStdString());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw SandboxDbError(("query failed: " + q.lastError().text() + " in " + sql).toStdString());
    return q;
}

QVariant SandboxDb::scalar(const QString &sql, std::initializer_list<QVariant> values) const
{
    QSqlQuery q = query(sql, values);
    // Only the first row is read; further rows are ignored.
    return q.next() ? q.value(0) : QVariant();
}

void SandboxDb::begin() const
{
    // Throws instead of returning false, so SandboxTransaction's constructor fails and no guard
    // exists to roll back.
    if (!database().transaction())
        throw SandboxDbError("cannot start a transaction");
}

void SandboxDb::commit() const
{
    if (!database().commit())
        throw SandboxDbError("cannot commit");
}

void SandboxDb::rollback() const
{
    // A failed rollback is not reported; SandboxTransaction's destructor calls this, and a throw
    // from a destructor would end the program.
    database().rollback();
}

void SandboxDb::clear() const
{
    // All deletes run in one transaction, so a failure part way leaves every table as it was.
    SandboxTransaction t(*this);
    for (const char *table : Tables)
        query(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    // Resets the AUTOINCREMENT counters, so ids in orders, messages and the other AUTOINCREMENT
    // tables start again from 1.
    query(QStringLiteral("DELETE FROM sqlite_sequence"));
    t.commit();
}

QString SandboxDb::meta(const QString &key) const
{
    // A missing key reads as empty text, because the invalid QVariant from scalar converts to an
    // empty string.
    return scalar(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key}).toString();
}

void SandboxDb::setMeta(const QString &key, const QString &value) const
{
    // key is the primary key, so REPLACE overwrites an existing value instead of failing.
    query(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), {key, value});
}

void SandboxDb::createSchema() const
{
    // CREATE TABLE IF NOT EXISTS leaves an existing table untouched, so columns added later have
    // to be added by hand below.
    for (const char *statement : Schema)
        query(QString::fromUtf8(statement));
    // A file written before registrations kept their shop: they serve the shop bound to them.
    bool servesShop = false;
    QSqlQuery columns = query(QStringLiteral("PRAGMA table_info(push_registrations)"));
    while (columns.next())
        servesShop = servesShop || columns.value(1).toString() == QLatin1String("shop_id");
    if (!servesShop) {
        query(QStringLiteral("ALTER TABLE push_registrations ADD COLUMN shop_id INTEGER"));
        // Back-fills each registration's shop from the token row that names it; registrations with
        // no such row stay NULL, which reads as unbound.
        query(QStringLiteral("UPDATE push_registrations SET shop_id = "
                             "(SELECT shop_id FROM push_tokens WHERE token = registration_id)"));
    }
}

SandboxTransaction::~SandboxTransaction()
{
    // Also runs when commit() threw, because m_done is set only after commit returns.
    if (!m_done)
        m_db.rollback();
}

void SandboxTransaction::commit()
{
    m_db.commit();
    m_done = true;
}

namespace Money {

std::optional<qint64> parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]{0,12})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The integer part has at most 13 digits, so multiplying by 100 stays well inside qint64
    // before the MaxCents check.
    qint64 cents = m.captured(1).toLongLong() * 100;
    QString fraction = m.captured(2);
    if (!fraction.isEmpty()) {
        // One decimal digit means tenths: "12.5" becomes 1200 + 50 = 1250 cents, while "12.05"
        // gives 1205.
        if (fraction.size() == 1)
            fraction += u'0';
        cents += fraction.toLongLong();
    }
    // Thirteen integer digits pass the pattern but can exceed MaxCents: "1000000000.01" is
    // 100000000001 cents and is refused.
    if (cents > MaxCents)
        return std::nullopt;
    return cents;
}

std::optional<qint64> parse(const JsonValue &value)
{
    if (value.isString())
        return parse(value.toString());
    // A number goes through the same text pattern by way of numberText().
    if (value.isNumber())
        return parse(value.numberText());
    return std::nullopt;
}

QString format(qint64 cents)
{
    const bool negative = cents < 0;
    // Adds 1 before negating so the minimum qint64 does not overflow: -500 gives 499 + 1 = 500,
    // shown as "-5.00".
    const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace Money

namespace ShanghaiTime {

QDateTime toShanghai(const QDateTime &moment)
{
    // The same moment, expressed with the +8 hour offset.
    return moment.toTimeZone(QTimeZone(ShanghaiOffset));
}

QString format(const QDateTime &moment)
{
    return toShanghai(moment).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString format(qint64 epochSeconds)
{
    // Epoch 57600 is 16:00 UTC, which formats as 00:00:00 of the next calendar day in Shanghai.
    return format(QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC));
}

QDate date(const QDateTime &moment)
{
    return toShanghai(moment).date();
}

QDate date(qint64 epochSeconds)
{
    return date(QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC));
}

// Midnight at UTC+8 is 16:00 UTC of the previous day, so the result is 28800 seconds before that
// day's UTC midnight.
qint64 startOfDay(const QDate &day)
{
    return QDateTime(day, QTime(0, 0), QTimeZone(ShanghaiOffset)).toSecsSinceEpoch();
}

std::optional<QDateTime> parse(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only digit counts; QDate and QTime reject a month 13, a day past the
    // month's end or an hour 24.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // The text is read as Shanghai wall time, not as UTC.
    return QDateTime(day, time, QTimeZone(ShanghaiOffset));
}

std::optional<QDate> parseDay(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

} // namespace ShanghaiTime
