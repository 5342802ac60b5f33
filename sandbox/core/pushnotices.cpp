/*
 * Issues push registrations to push kits that present the configured app key, keeps only a SHA-256
 * of each secret, and checks id and secret together in constant time before a registration may be
 * dropped. A registration is bound to one shop by setting its shop_id and writing a push_tokens
 * row that uses the registration id as the token; signedInPushRegistrations and pushRegistrationOf
 * read those rows back. Notices are built as JSON objects and handed to the notice sink, so
 * nothing goes out when no sink is set. nextNoticeSeq keeps a running notice number both in memory
 * and in the meta table.
 */
#include "sandboxservice.h"

#include <QCryptographicHash>
#include <QSqlQuery>

#include <sodium.h>

#include <algorithm>

namespace {
// How long a notice stays worth showing.
constexpr qint64 NoticeLifetimeSecs = 24 * 3600;
// The meta key of the last notice number given.
const QString NoticeSeqKey = QStringLiteral("notice_seq");

// Fills the buffer from libsodium's random source and returns twice as many hex characters as
// bytes: 12 bytes give a 24-character id, 32 give a 64-character secret.
QString randomHex(int bytes)
{
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), size_t(bytes));
    return QString::fromLatin1(buffer.toHex());
}

// Hex SHA-256 of the UTF-8 text, always 64 characters; pushRegistrationHolds depends on that fixed
// length when it compares.
QString secretHash(const QString &secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}
} // namespace

std::optional<SandboxService::PushRegistration> SandboxService::registerPushKit(const QString &pushAppKey)
{
    // An empty configured key refuses every kit. Sizes are compared first because sodium_memcmp
    // compares a given byte count from both buffers, in time that does not depend on where they
    // differ.
    const QByteArray expected = m_options.config.pushAppKey.toUtf8();
    const QByteArray given = pushAppKey.toUtf8();
    if (expected.isEmpty() || given.size() != expected.size() ||
        sodium_memcmp(given.constData(), expected.constData(), size_t(given.size())) != 0)
        return std::nullopt;
    // Random, not derived from anything the kit sends: an id is no secret (it travels with
    // requests), the secret is 256 bits.
    PushRegistration registration{randomHex(12), randomHex(32)};
    // Only the hash is stored, so the returned secret is the one copy; a kit that loses it cannot
    // prove the registration again.
    m_db.query(QStringLiteral("INSERT INTO push_registrations (registration_id, secret_hash, create_time) "
                              "VALUES (?, ?, ?)"),
               {registration.id, secretHash(registration.secret), now().toSecsSinceEpoch()});
    return registration;
}

bool SandboxService::pushRegistrationHolds(const QString &id, const QString &secret) const
{
    if (id.isEmpty() || secret.isEmpty())
        return false;
    // An unknown id yields an invalid QVariant, hence an empty array whose size 0 never matches
    // the 64 bytes of a hash, so the answer is false.
    const QByteArray stored =
        m_db.scalar(QStringLiteral("SELECT secret_hash FROM push_registrations WHERE registration_id = ?"), {id})
            .toString()
            .toLatin1();
    const QByteArray given = secretHash(secret).toLatin1();
    return stored.size() == given.size() &&
           sodium_memcmp(stored.constData(), given.constData(), size_t(given.size())) == 0;
}

bool SandboxService::dropPushRegistration(const QString &id, const QString &secret)
{
    if (!pushRegistrationHolds(id, secret))
        return false;
    m_db.query(QStringLiteral("DELETE FROM push_registrations WHERE registration_id = ?"), {id});
    // bindPushRegistration stores the registration id as the token, so this removes the shop's
    // token row that points at this registration.
    m_db.query(QStringLiteral("DELETE FROM push_tokens WHERE token = ?"), {id});
    return true;
}

bool SandboxService::bindPushRegistration(qint64 shopId, const QString &id)
{
    // Once bound, a registration serves its shop until it is unregistered: the device holding it
    // shows that shop's notices, and no other shop's session may take it over.
    const QVariant served = m_db.scalar(
        QStringLiteral("SELECT COALESCE(shop_id, 0) FROM push_registrations WHERE registration_id = ?"),
        {id});
    // COALESCE turns an unbound registration into 0, so an invalid value means only that no such
    // registration exists. Binding again to the same shop passes and refreshes update_time.
    if (!served.isValid() || (served.toLongLong() != 0 && served.toLongLong() != shopId))
        return false;
    // Both writes commit together; if either throws, the guard's destructor rolls back and the
    // registration stays as it was.
    SandboxTransaction t(m_db);
    m_db.query(QStringLiteral("UPDATE push_registrations SET shop_id = ? WHERE registration_id = ?"),
               {shopId, id});
    // shop_id is the primary key of push_tokens, so a shop holds one token: binding registration B
    // to shop 5 after A replaces A's row, while A stays bound to shop 5 in push_registrations.
    m_db.query(
        QStringLiteral("INSERT OR REPLACE INTO push_tokens (shop_id, token, update_time) VALUES (?, ?, ?)"),
        {shopId, id, now().toSecsSinceEpoch()});
    t.commit();
    return true;
}

QSet<QString> SandboxService::signedInPushRegistrations() const
{
    // Keeps a token only while its shop has a session that is not replaced and whose expiry, in
    // epoch seconds, is still ahead; the set collapses duplicates.
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT t.token FROM push_tokens t WHERE EXISTS (SELECT 1 FROM sessions s WHERE "
                       "s.shop_id = t.shop_id AND s.replaced = 0 AND s.expires > ?)"),
        {now().toSecsSinceEpoch()});
    QSet<QString> ids;
    while (q.next())
        ids.insert(q.value(0).toString());
    return ids;
}

QStringList SandboxService::expireUnusedPushRegistrations()
{
    // Cutoff in epoch seconds: at now 10000 with 3600 unused seconds, registrations created before
    // 6400 that never got a shop are removed.
    const QVariantList before{now().toSecsSinceEpoch() - m_options.pushUnusedRegistrationSeconds};
    QSqlQuery q = m_db.query(
        QStringLiteral(
            "SELECT registration_id FROM push_registrations WHERE shop_id IS NULL AND create_time < ?"),
        before);
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    // The delete repeats the select's condition and runs only when the select found rows; the
    // returned ids let the caller act on the removed registrations.
    if (!ids.isEmpty())
        m_db.query(QStringLiteral("DELETE FROM push_registrations WHERE shop_id IS NULL AND create_time < ?"),
                   before);
    return ids;
}

quint64 SandboxService::nextNoticeSeq()
{
    // The number is stored before the notice goes out, so a process killed after sending it does not
    // give it again. The count in memory carries on where the database was wiped (a reset) or cannot
    // be written; the notice goes out all the same.
    try {
        // max keeps the memory count when the stored one is lower: after a wipe the meta value
        // reads as 0, and a memory count of 7 still gives 8 next.
        m_lastNoticeSeq = std::max(m_lastNoticeSeq, m_db.meta(NoticeSeqKey).toULongLong());
    } catch (const SandboxDbError &e) {
        log(QStringLiteral("notice number not read: %1").arg(QString::fromUtf8(e.what())));
    }
    ++m_lastNoticeSeq;
    try {
        m_db.setMeta(NoticeSeqKey, QString::number(m_lastNoticeSeq));
    } catch (const SandboxDbError &e) {
        log(QStringLiteral("notice number not kept: %1").arg(QString::fromUtf8(e.what())));
    }
    return m_lastNoticeSeq;
}

QString SandboxService::pushRegistrationOf(qint64 shopId) const
{
    return m_db.scalar(QStringLiteral("SELECT token FROM push_tokens WHERE shop_id = ?"), {shopId}).toString();
}

void SandboxService::notifyShop(qint64 shopId, const QString &action, const QString &title,
                                const QString &content, const JsonObject &data)
{
    // Without a sink the notice is dropped; the message or order change that caused it still
    // stands.
    if (!m_noticeSink)
        return;
    JsonObject notice;
    notice.insert(QStringLiteral("app"), JsonValue(QStringLiteral("shop")));
    notice.insert(QStringLiteral("platform"), JsonValue(QStringLiteral("all")));
    notice.insert(QStringLiteral("action"), JsonValue(action));
    notice.insert(QStringLiteral("type"), JsonValue(QStringLiteral("1")));
    notice.insert(QStringLiteral("title"), JsonValue(title));
    notice.insert(QStringLiteral("content"), JsonValue(content));
    notice.insert(QStringLiteral("data"), JsonValue(data));
    // Expiry goes out as text of epoch seconds, now plus NoticeLifetimeSecs (86400).
    notice.insert(QStringLiteral("expire_time"),
                  JsonValue(QString::number(now().toSecsSinceEpoch() + NoticeLifetimeSecs)));
    m_noticeSink(shopId, notice);
}

void SandboxService::notifyOrderState(qint64 orderId, const QString &state)
{
    QString action;
    QString content;
    // Only the five listed states send a notice; 20 and 30 share one action, as do 98 and 99, and
    // any other state returns before the database is read.
    if (state == QLatin1String("20") || state == QLatin1String("30")) {
        action = QStringLiteral("shop_confirm_order");
        content = QStringLiteral("您有订单已被接单");
    } else if (state == QLatin1String("40")) {
        action = QStringLiteral("shop_finish_order");
        content = QStringLiteral("您有订单已完成");
    } else if (state == QLatin1String("98") || state == QLatin1String("99")) {
        action = QStringLiteral("shop_retry_order");
        content = QStringLiteral("您有订单需要重新发单");
    } else {
        return;
    }
    const QVariant shopId = m_db.scalar(QStringLiteral("SELECT shop_id FROM orders WHERE id = ?"), {orderId});
    if (!shopId.isValid())
        return;
    notifyShop(shopId.toLongLong(), action, QStringLiteral("订单通知"), content,
               JsonObject{{QStringLiteral("order_id"), JsonValue(QString::number(orderId))},
                          {QStringLiteral("order_status"), JsonValue(state)}});
}

qint64 SandboxService::writeMessage(qint64 shopId, const QString &title, const QString &content)
{
    m_db.query(
        QStringLiteral("INSERT INTO messages (shop_id, title, content, create_time) VALUES (?, ?, ?, ?)"),
        {shopId, title, content, now().toSecsSinceEpoch()});
    // last_insert_rowid is read on the same connection right after the insert, so it is this
    // message's id; the notice carries it as text.
    const qint64 id = m_db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    notifyShop(shopId, QStringLiteral("message"), title, content,
               JsonObject{{QStringLiteral("message_id"), JsonValue(QString::number(id))}});
    return id;
}
