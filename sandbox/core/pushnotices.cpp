#include "sandboxservice.h"

#include <QSqlQuery>

namespace {
// How long a notice stays worth showing.
constexpr qint64 NoticeLifetimeSecs = 24 * 3600;
} // namespace

void SandboxService::notifyShop(qint64 shopId, const QString &action, const QString &title,
                                const QString &content, const JsonObject &data)
{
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
    notice.insert(QStringLiteral("expire_time"),
                  JsonValue(QString::number(now().toSecsSinceEpoch() + NoticeLifetimeSecs)));
    m_noticeSink(shopId, notice);
}

void SandboxService::notifyOrderState(qint64 orderId, const QString &state)
{
    QString action;
    QString content;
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
    const qint64 id = m_db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    notifyShop(shopId, QStringLiteral("message"), title, content,
               JsonObject{{QStringLiteral("message_id"), JsonValue(QString::number(id))}});
    return id;
}
