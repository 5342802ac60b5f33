#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <stdexcept>

class JsonValue;

// A database statement that failed. Caught where a service call is answered (an internal error
// goes back to the caller) and never leaves the server.
class SandboxDbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The sandbox's SQLite database (a file or ":memory:") on a connection of its own, so that several
// servers can live in one process. Every statement goes through query() with bound values: no SQL
// text is ever built from a request.
class SandboxDb
{
public:
    SandboxDb() = default;
    ~SandboxDb();
    SandboxDb(const SandboxDb &) = delete;
    SandboxDb &operator=(const SandboxDb &) = delete;

    // Opens the database and creates the tables that are missing. False (with errorText()) on failure.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return !m_connection.isEmpty(); }
    QString errorText() const { return m_error; }

    QSqlDatabase database() const;

    // Prepares, binds the values in order and runs the statement; throws SandboxDbError on failure.
    QSqlQuery query(const QString &sql, std::initializer_list<QVariant> values = {}) const;
    QSqlQuery query(const QString &sql, const QVariantList &values) const;
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, std::initializer_list<QVariant> values = {}) const;

    void begin() const;
    void commit() const;
    void rollback() const;

    // Removes every row of every table (the schema stays).
    void clear() const;

    // A value kept in the meta table (for instance whether the demo data was written).
    QString meta(const QString &key) const;
    void setMeta(const QString &key, const QString &value) const;

private:
    void createSchema() const;

    QString m_connection;
    QString m_error;
};

// Runs a group of statements as one transaction: rolled back unless commit() was called.
class SandboxTransaction
{
public:
    explicit SandboxTransaction(const SandboxDb &db) : m_db(db) { m_db.begin(); }
    ~SandboxTransaction();
    void commit();

private:
    const SandboxDb &m_db;
    bool m_done = false;
};

// Money is kept in cents. Amounts arrive as texts (or numbers) with at most two decimals.
namespace Money {
constexpr qint64 MaxCents = 100000000000; // one thousand million yuan: far above any real amount

// The amount in cents, or nothing for anything but a plain non-negative decimal with at most two
// decimals ("12", "12.5", "12.50"; not "-1", "1e2" as text, "12.345", "", " 12").
std::optional<qint64> parse(const JsonValue &value);
std::optional<qint64> parse(const QString &text);
// "12.50", "-5.00".
QString format(qint64 cents);
} // namespace Money

// The service keeps its clock in UTC and shows times in Asia/Shanghai (UTC+8 all year).
namespace ShanghaiTime {
QDateTime toShanghai(const QDateTime &moment);
QString format(const QDateTime &moment); // "yyyy-MM-dd HH:mm:ss"
QString format(qint64 epochSeconds);
QDate date(const QDateTime &moment); // the calendar day in Shanghai
QDate date(qint64 epochSeconds);
qint64 startOfDay(const QDate &day); // epoch seconds of 00:00 in Shanghai
// "yyyy-MM-dd HH:mm:ss" read as Shanghai time; nothing when it is not exactly such a text.
std::optional<QDateTime> parse(const QString &text);
// "yyyy-MM-dd"; nothing when it is not exactly such a text or not a valid day.
std::optional<QDate> parseDay(const QString &text);
} // namespace ShanghaiTime
