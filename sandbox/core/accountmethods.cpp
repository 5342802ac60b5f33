// Balance, withdrawal, top-up payments, messages, feedback and the version check.

#include "sandboxservice.h"
#include "walletkey.h"
#include "walletorder.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSqlQuery>

#include <sodium.h>

namespace {

// Amounts are integer cents. payAdd accepts a top-up of exactly this value and refuses one cent
// more.
constexpr qint64 MaxTopUpCents = 5000000; // 50000.00 yuan
// Compared against Methods::textLength of the untrimmed content, not QString::size. 500 passes,
// 501 is refused.
constexpr int MaxAdviceLength = 500;

// Sandbox merchant values of the two payment services (not secrets: every order carries them).
const QString WalletPartner = QStringLiteral("2088100000000001");
const QString WalletSeller = QStringLiteral("sandbox-seller");
const QString MessagingPartner = QStringLiteral("1000000001");

// Fills the given number of bytes from libsodium's random source and returns them as lowercase
// hex, twice as many characters. For example, 16 bytes give 32 characters.
QString randomHex(int bytes)
{
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), size_t(bytes));
    return QString::fromLatin1(buffer.toHex());
}

// Builds a 20-digit serial from the call's Shanghai time as yyyyMMddHHmmss (14 digits) plus 6
// random digits. It loops with a fresh suffix until no payments row has that pay_sn, so it returns
// only a serial not yet stored.
QString newPaySn(const MethodCall &call)
{
    for (;;) {
        // call.now does not change inside the loop, so repeated attempts differ only in their
        // random suffix.
        QString sn = ShanghaiTime::toShanghai(call.now).toString(QStringLiteral("yyyyMMddHHmmss"));
        for (int i = 0; i < 6; ++i)
            sn += QChar(u'0' + int(randombytes_uniform(10)));
        if (!call.db.scalar(QStringLiteral("SELECT 1 FROM payments WHERE pay_sn = ?"), {sn}).isValid())
            return sn;
    }
}

// HMAC-SHA256 of the UTF-8 text under the UTF-8 key, as 32 raw bytes. walletOrder encodes it as
// base64, messagingRequest as uppercase hex, and payWalletOrder compares the raw bytes.
QByteArray hmac(const QString &key, const QString &text)
{
    return QMessageAuthenticationCode::hash(text.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256);
}

// The wallet's order text: key="value" pairs joined by "&", signed last.
QString walletOrder(const MethodCall &call, const QString &paySn, qint64 cents)
{
    Order order;
    order.partner = WalletPartner;
    order.seller = WalletSeller;
    order.tradeNO = paySn;
    order.productName = QStringLiteral("余额充值");
    order.productDescription = QStringLiteral("余额充值");
    // Money::format turns the stored cents into the amount text. payWalletOrder parses it back
    // with Money::parse and requires the same cents.
    order.amount = Money::format(cents);
    // The notify address is this service's own port on the loopback address.
    order.notifyURL = QStringLiteral("http://127.0.0.1:%1/notify/wallet").arg(call.service.port());
    order.service = QStringLiteral("mobile.pay");
    order.paymentType = QStringLiteral("1");
    order.inputCharset = QStringLiteral("utf-8");
    order.itBPay = QStringLiteral("30m");
    // The signature covers description() exactly. payWalletOrder cuts the text at the last &sign="
    // and recomputes the HMAC over everything before it.
    const QString text = order.description();
    const QString sign = QString::fromLatin1(hmac(call.service.merchantKey(), text).toBase64());
    // Seven characters of &sign=" precede the base64 and one closing quote follows it;
    // payWalletOrder strips exactly these.
    return text + QStringLiteral("&sign=\"%1\"").arg(sign);
}

// The messaging app's pay request, signed over its sorted members.
JsonObject messagingRequest(const MethodCall &call, const QString &prepayId)
{
    // 16 random bytes, so the nonce is 32 hex characters.
    const QString nonce = randomHex(16);
    const QString timestamp = QString::number(call.nowSecs());
    const QString package = QStringLiteral("Sign=Pay");
    // The signed members appear in alphabetical key order. appid is signed here but is not a
    // member of the returned request.
    const QString signing =
        QStringLiteral("appid=%1&noncestr=%2&package=%3&partnerid=%4&prepayid=%5&timestamp=%6")
            .arg(call.service.options().config.wxAppId, nonce, package, MessagingPartner, prepayId,
                 timestamp);
    // HMAC as uppercase hex: 64 characters.
    const QString sign = QString::fromLatin1(hmac(call.service.merchantKey(), signing).toHex()).toUpper();
    JsonObject request;
    request.insert(QStringLiteral("partnerid"), JsonValue(MessagingPartner));
    request.insert(QStringLiteral("prepayid"), JsonValue(prepayId));
    request.insert(QStringLiteral("noncestr"), JsonValue(nonce));
    request.insert(QStringLiteral("timestamp"), JsonValue(timestamp));
    request.insert(QStringLiteral("package"), JsonValue(package));
    request.insert(QStringLiteral("sign"), JsonValue(sign));
    return request;
}

// Expects the columns in the order id, title, content, create_time, as both message queries select
// them. create_time is stored as epoch seconds.
JsonObject messageRecord(const QSqlQuery &q)
{
    JsonObject m;
    m.insert(QStringLiteral("message_id"), JsonValue(q.value(0).toString()));
    m.insert(QStringLiteral("title"), JsonValue(q.value(1).toString()));
    m.insert(QStringLiteral("content"), JsonValue(q.value(2).toString()));
    m.insert(QStringLiteral("create_time"), JsonValue(ShanghaiTime::format(q.value(3).toLongLong())));
    return m;
}

} // namespace

namespace AccountMethods {

// Maps a stored balance_type code to its title; any other code gives an empty string. withdraw
// writes '3' and settlePayment writes '1'.
QString balanceTypeTitle(const QString &type)
{
    if (type == QLatin1String("1"))
        return QStringLiteral("充值");
    if (type == QLatin1String("2"))
        return QStringLiteral("配送费");
    if (type == QLatin1String("3"))
        return QStringLiteral("提现");
    if (type == QLatin1String("4"))
        return QStringLiteral("退款");
    return QString();
}

// withdraw writes status '0' and settlePayment writes '1'; unknown codes give an empty title.
QString balanceStatusTitle(const QString &status)
{
    if (status == QLatin1String("0"))
        return QStringLiteral("处理中");
    if (status == QLatin1String("1"))
        return QStringLiteral("成功");
    if (status == QLatin1String("2"))
        return QStringLiteral("失败");
    return QString();
}

// Lists one Shanghai calendar day of the shop's balance records, newest first, with the day's full
// count and its delivery-fee spending. A bad date and a rejected page each return their own error
// before any query runs.
MethodResult balanceList(MethodCall &call)
{
    const std::optional<QDate> day = ShanghaiTime::parseDay(call.text("start_time"));
    if (!day)
        return Methods::badParameter(QStringLiteral("请选择日期（格式为yyyy-MM-dd）"));
    MethodResult error;
    const std::optional<Methods::Page> page = Methods::readPage(call, 10, &error);
    if (!page)
        return error;
    // The day is the half-open range from its start to the next day's start, in epoch seconds.
    // Both queries use >= and <, so a record stamped exactly at midnight belongs to the new day.
    const qint64 from = ShanghaiTime::startOfDay(*day);
    const qint64 to = ShanghaiTime::startOfDay(day->addDays(1));

    // Counts every record of the day, not just this page, and sums only type '2' debits, negated.
    // For example, type '2' amounts -300 and -200 plus a type '1' +1000 give a count of 3 and a
    // spend of 500.
    QSqlQuery totals = call.db.query(
        QStringLiteral(
            "SELECT COUNT(*), SUM(CASE WHEN balance_type = '2' AND amount < 0 THEN -amount ELSE 0 END)"
            " FROM balance_records WHERE shop_id = ? AND create_time >= ? AND create_time < ?"),
        {call.shopId, from, to});
    // An aggregate without GROUP BY returns one row even on an empty day. SUM over no rows is
    // NULL, which toLongLong reads as 0.
    totals.next();
    const qint64 total = totals.value(0).toLongLong();
    const qint64 spent = totals.value(1).toLongLong();

    // Ordering by id after create_time keeps the page order fixed for records made in the same
    // second.
    QSqlQuery q = call.db.query(
        QStringLiteral("SELECT id, balance_type, status, amount, balance, create_time FROM balance_records"
                       " WHERE shop_id = ? AND create_time >= ? AND create_time < ?"
                       " ORDER BY create_time DESC, id DESC LIMIT ? OFFSET ?"),
        {call.shopId, from, to, page->size, page->offset()});
    JsonValue::Array list;
    while (q.next()) {
        JsonObject r;
        r.insert(QStringLiteral("balance_id"), JsonValue(q.value(0).toString()));
        r.insert(QStringLiteral("balance_type"), JsonValue(q.value(1).toString()));
        r.insert(QStringLiteral("balance_type_title"), JsonValue(balanceTypeTitle(q.value(1).toString())));
        r.insert(QStringLiteral("status"), JsonValue(q.value(2).toString()));
        r.insert(QStringLiteral("status_title"), JsonValue(balanceStatusTitle(q.value(2).toString())));
        r.insert(QStringLiteral("amount"), JsonValue(Money::format(q.value(3).toLongLong())));
        r.insert(QStringLiteral("balance"), JsonValue(Money::format(q.value(4).toLongLong())));
        r.insert(QStringLiteral("create_time"), JsonValue(ShanghaiTime::format(q.value(5).toLongLong())));
        list.append(JsonValue(r));
    }
    // The total comes from the count query, so it covers every page of the day.
    JsonObject data = Methods::pageData(list, total, page->size);
    data.insert(QStringLiteral("spend_amount"), JsonValue(Money::format(spent)));
    return MethodResult::ok(JsonValue(data));
}

// Moves an amount from the shop's valid balance to its frozen balance. It stores a withdrawal for
// the Shanghai day and a pending type '3' balance record, then notifies the shop. At most one
// withdrawal is allowed per shop per day.
MethodResult withdraw(MethodCall &call)
{
    // Compared as text with the decimal form of the shop id. For shop 42, "42" passes while "042"
    // is refused.
    if (call.text("owner_id") != QString::number(call.shopId))
        return MethodResult::fail(ErrorCode::Forbidden, QStringLiteral("只能提取本店铺的余额"));
    const std::optional<qint64> amount = Money::parse(call.param("amount"));
    if (!amount)
        return Methods::badParameter(QStringLiteral("请输入正确的提现金额（最多两位小数）"));
    if (*amount <= 0)
        return Methods::badParameter(QStringLiteral("提现金额应大于0"));

    // The ISO date (yyyy-MM-dd) is the key for the one-a-day rule.
    const QString today = ShanghaiTime::date(call.now).toString(Qt::ISODate);
    // The daily check, the balance read and the three writes run inside this transaction. Only the
    // path reaching t.commit() commits it.
    SandboxTransaction t(call.db);
    if (call.db
            .scalar(QStringLiteral("SELECT 1 FROM withdrawals WHERE shop_id = ? AND day = ?"),
                    {call.shopId, today})
            .isValid())
        return MethodResult::fail(ErrorCode::Limit, QStringLiteral("每日只能提现一次，请明天再试"));
    // An amount equal to the valid balance is allowed; only a larger one is refused.
    const qint64 valid =
        call.db.scalar(QStringLiteral("SELECT valid_balance FROM shops WHERE id = ?"), {call.shopId})
            .toLongLong();
    if (*amount > valid)
        return MethodResult::fail(
            ErrorCode::NotEnoughBalance,
            QStringLiteral("提现金额不能大于可用余额（%1元）").arg(Money::format(valid)));
    // The amount is held (frozen) until the payout is made.
    call.db.query(
        QStringLiteral(
            "UPDATE shops SET valid_balance = valid_balance - ?, frozen_balance = frozen_balance + ?"
            " WHERE id = ?"),
        {*amount, *amount, call.shopId});
    call.db.query(
        QStringLiteral("INSERT INTO withdrawals (shop_id, amount, day, create_time) VALUES (?, ?, ?, ?)"),
        {call.shopId, *amount, today, call.nowSecs()});
    // The record stores a negative amount and the valid balance after it. With valid 10000 and
    // amount 2500, that is -2500 and 7500.
    call.db.query(
        QStringLiteral(
            "INSERT INTO balance_records (shop_id, balance_type, status, amount, balance, create_time)"
            " VALUES (?, '3', '0', ?, ?, ?)"),
        {call.shopId, -*amount, valid - *amount, call.nowSecs()});
    // Must follow the balance_records insert directly, so the id is that record's; it goes into
    // the notification.
    const qint64 recordId = call.db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    t.commit();
    // Sent after commit, so only a committed withdrawal is announced.
    call.service.notifyShop(call.shopId, QStringLiteral("shop_change_balance"), QStringLiteral("余额变动"),
                            QStringLiteral("您的提现申请已提交，%1元已冻结").arg(Money::format(*amount)),
                            JsonObject{{QStringLiteral("balance_id"), JsonValue(QString::number(recordId))}});
    return MethodResult::ok();
}

// Stores a payment for this shop and returns its pay_sn with the client's pay request. For
// payment_id 2 that is a signed order text, for 3 a signed JSON object. Any other id is refused.
MethodResult payAdd(MethodCall &call)
{
    const std::optional<qint64> amount = Money::parse(call.param("total_fee"));
    // A failed parse, zero, a negative amount and anything over the cap all give the same error.
    if (!amount || *amount <= 0 || *amount > MaxTopUpCents)
        return Methods::badParameter(QStringLiteral("充值金额应大于0且不超过50000元，最多两位小数"));
    const QString paymentId = call.text("payment_id");
    if (paymentId != QLatin1String("2") && paymentId != QLatin1String("3"))
        return Methods::badParameter(QStringLiteral("不支持的支付方式"));

    const QString paySn = newPaySn(call);
    // Only messaging payments get a prepay id: "sp" plus 28 hex characters.
    const QString prepayId =
        paymentId == QLatin1String("3") ? QStringLiteral("sp") + randomHex(14) : QString();
    // The source is the "from" text cut to 20 characters. A missing prepay id is stored as a typed
    // null QString, which binds as NULL.
    call.db.query(
        QStringLiteral(
            "INSERT INTO payments (pay_sn, shop_id, amount, payment_id, source, prepay_id, create_time)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {paySn, call.shopId, *amount, paymentId, call.text("from").left(20),
         prepayId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(prepayId), call.nowSecs()});
    JsonObject data;
    data.insert(QStringLiteral("pay_sn"), JsonValue(paySn));
    if (paymentId == QLatin1String("2"))
        data.insert(QStringLiteral("request"), JsonValue(walletOrder(call, paySn, *amount)));
    else
        data.insert(QStringLiteral("request"), JsonValue(messagingRequest(call, prepayId)));
    return MethodResult::ok(JsonValue(data));
}

// Reports is_finish "1" only when the shop's own payment has status 'paid'. Any other status,
// failed ones included, gives "0".
MethodResult payGet(MethodCall &call)
{
    const QString paySn = call.text("pay_sn");
    if (paySn.isEmpty())
        return Methods::badParameter(QStringLiteral("缺少支付单号"));
    // Filtering by shop_id makes another shop's pay_sn answer as not found.
    const QVariant status = call.db.scalar(
        QStringLiteral("SELECT status FROM payments WHERE pay_sn = ? AND shop_id = ?"), {paySn, call.shopId});
    if (!status.isValid())
        return MethodResult::fail(ErrorCode::NotFound, QStringLiteral("支付单不存在"));
    JsonObject data;
    data.insert(
        QStringLiteral("is_finish"),
        JsonValue(status.toString() == QLatin1String("paid") ? QStringLiteral("1") : QStringLiteral("0")));
    return MethodResult::ok(JsonValue(data));
}

// The count and the page use the same shop and deleted filter, so the total matches what the pages
// list.
MethodResult messageList(MethodCall &call)
{
    MethodResult error;
    const std::optional<Methods::Page> page = Methods::readPage(call, 20, &error);
    if (!page)
        return error;
    const qint64 total =
        call.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE shop_id = ? AND deleted = 0"),
                    {call.shopId})
            .toLongLong();
    QSqlQuery q = call.db.query(QStringLiteral("SELECT id, title, content, create_time FROM messages"
                                               " WHERE shop_id = ? AND deleted = 0"
                                               " ORDER BY create_time DESC, id DESC LIMIT ? OFFSET ?"),
                                {call.shopId, page->size, page->offset()});
    JsonValue::Array list;
    while (q.next())
        list.append(JsonValue(messageRecord(q)));
    return MethodResult::ok(JsonValue(Methods::pageData(list, total, page->size)));
}

MethodResult messageGet(MethodCall &call)
{
    const JsonValue idValue = call.param("message_id");
    // A missing parameter and one with empty text are both reported as missing.
    if (idValue.isEmptyValue() || idValue.text().isEmpty())
        return Methods::badParameter(QStringLiteral("缺少消息ID"));
    // A missing, deleted or another shop's message answers as the service does: an empty array.
    const std::optional<qint64> id = Methods::idOf(idValue);
    if (id) {
        QSqlQuery q = call.db.query(QStringLiteral("SELECT id, title, content, create_time FROM messages"
                                                   " WHERE id = ? AND shop_id = ? AND deleted = 0"),
                                    {*id, call.shopId});
        if (q.next())
            return MethodResult::ok(JsonValue(messageRecord(q)));
    }
    return MethodResult::ok(JsonValue(JsonValue::Array()));
}

// Refuses content that is empty after trimming, but measures and stores the content untrimmed.
MethodResult adviceAdd(MethodCall &call)
{
    const QString content = call.text("advice_content");
    if (content.trimmed().isEmpty())
        return Methods::badParameter(QStringLiteral("请输入您的意见"));
    if (Methods::textLength(content) > MaxAdviceLength)
        return Methods::badParameter(QStringLiteral("意见内容不能超过%1字").arg(MaxAdviceLength));
    call.db.query(QStringLiteral("INSERT INTO advice (shop_id, content, create_time) VALUES (?, ?, ?)"),
                  {call.shopId, content, call.nowSecs()});
    return MethodResult::ok();
}

// Always answers with the configured version as the latest, with no file and is_reload "0",
// whatever version the client has. app_type is echoed back.
MethodResult versionGet(MethodCall &call)
{
    const QString latest = call.service.options().config.appVersion;
    JsonObject data;
    data.insert(QStringLiteral("version_id"), JsonValue(QStringLiteral("1")));
    data.insert(QStringLiteral("app_type"), JsonValue(call.text("app_type")));
    data.insert(QStringLiteral("app_version"), JsonValue(latest));
    data.insert(QStringLiteral("file"), JsonValue(QString()));
    data.insert(QStringLiteral("description"), JsonValue(QStringLiteral("当前已是最新版本")));
    data.insert(QStringLiteral("is_reload"), JsonValue(QStringLiteral("0")));
    return MethodResult::ok(JsonValue(data));
}

} // namespace AccountMethods

// Made on first use: 32 random bytes as 64 hex characters, stored in the database meta. Later
// calls return the stored text, so orders signed earlier still verify. Its UTF-8 text is the HMAC
// key.
QString SandboxService::merchantKey()
{
    const QString key = m_db.meta(QStringLiteral("merchant_key"));
    if (!key.isEmpty())
        return key;
    const QString made = randomHex(32);
    m_db.setMeta(QStringLiteral("merchant_key"), made);
    return made;
}

// Returns an error text, or nullopt once settlePayment succeeds. The checks run in order: the
// wallet's signature over the whole text, this service's HMAC, the order's syntax, then a pending
// wallet payment with the same cents. *paySn is set as soon as the order is read, even when a
// later check fails.
std::optional<QString> SandboxService::payWalletOrder(const QString &orderText, const QString &walletSign,
                                                      QString *paySn)
{
    // Only the wallet pays: the request carries the order's signature with the wallet's key.
    QString keyError;
    // The configured key file wins; otherwise WalletKey::defaultPath() is used.
    const QString keyFile =
        m_options.walletKeyFile.isEmpty() ? WalletKey::defaultPath() : m_options.walletKeyFile;
    const std::optional<QByteArray> walletKey = WalletKey::loadOrCreate(keyFile, &keyError);
    if (!walletKey)
        return QStringLiteral("no wallet key: %1").arg(keyError);
    if (!WalletKey::verify(*walletKey, orderText, walletSign))
        return QStringLiteral("not signed by the wallet");
    // The service's signature is the last pair; it covers the text before it exactly.
    const qsizetype signAt = orderText.lastIndexOf(QStringLiteral("&sign=\""));
    // A match at index 0 leaves no order text before the signature, so it is refused like a
    // missing one. The closing quote must end the text.
    if (signAt <= 0 || !orderText.endsWith(u'"'))
        return QStringLiteral("unsigned order");
    const QString signedText = orderText.left(signAt);
    // With AbortOnBase64DecodingErrors, invalid base64 decodes to an empty array, which then fails
    // the size check.
    const QByteArray sign = QByteArray::fromBase64(orderText.mid(signAt + 7).chopped(1).toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
    // Sizes are checked first because sodium_memcmp reads expected.size() bytes from both. Its
    // running time does not depend on where the bytes differ.
    const QByteArray expected = hmac(merchantKey(), signedText);
    if (sign.size() != expected.size() ||
        sodium_memcmp(sign.constData(), expected.constData(), size_t(expected.size())) != 0)
        return QStringLiteral("bad order signature");
    const std::optional<Order> order = Order::fromText(signedText);
    if (!order)
        return QStringLiteral("unreadable order");
    // An order without a trade number yields an empty pay_sn, which is refused below.
    const QString tradeNo = order->tradeNO.value_or(QString());
    *paySn = tradeNo;
    const std::optional<qint64> cents = Money::parse(order->amount.value_or(QString()));
    // Only a pending payment with payment_id '2' matches, so messaging payments and settled ones
    // are refused here.
    QSqlQuery q = m_db.query(
        QStringLiteral(
            "SELECT amount FROM payments WHERE pay_sn = ? AND payment_id = '2' AND status = 'pending'"),
        {tradeNo});
    if (tradeNo.isEmpty() || !q.next())
        return QStringLiteral("no pending wallet payment %1").arg(tradeNo);
    // A missing or unreadable amount also fails, since cents is then empty.
    if (!cents || *cents != q.value(0).toLongLong())
        return QStringLiteral("amount differs from the payment's");
    // settlePayment repeats the pending check inside its own transaction.
    return settlePayment(tradeNo, true);
}

// Settles one pending payment as paid or failed, with a single finish time. A paid one credits
// both balance and valid_balance and writes a type '1', status '1' record holding the new valid
// balance. A second call for the same pay_sn returns "payment already settled", so a payment is
// credited at most once.
std::optional<QString> SandboxService::settlePayment(const QString &paySn, bool paid)
{
    SandboxTransaction t(m_db);
    QSqlQuery q =
        m_db.query(QStringLiteral("SELECT shop_id, amount, status FROM payments WHERE pay_sn = ?"), {paySn});
    if (!q.next())
        return QStringLiteral("no such payment");
    if (q.value(2).toString() != QLatin1String("pending"))
        return QStringLiteral("payment already settled");
    const qint64 shopId = q.value(0).toLongLong();
    const qint64 amount = q.value(1).toLongLong();
    // One timestamp serves both finish_time and the balance record.
    const qint64 now = this->now().toSecsSinceEpoch();
    m_db.query(QStringLiteral("UPDATE payments SET status = ?, finish_time = ? WHERE pay_sn = ?"),
               {paid ? QStringLiteral("paid") : QStringLiteral("failed"), now, paySn});
    if (paid) {
        m_db.query(
            QStringLiteral(
                "UPDATE shops SET balance = balance + ?, valid_balance = valid_balance + ? WHERE id = ?"),
            {amount, amount, shopId});
        const qint64 valid =
            m_db.scalar(QStringLiteral("SELECT valid_balance FROM shops WHERE id = ?"), {shopId})
                .toLongLong();
        m_db.query(
            QStringLiteral(
                "INSERT INTO balance_records (shop_id, balance_type, status, amount, balance, create_time)"
                " VALUES (?, '1', '1', ?, ?, ?)"),
            {shopId, amount, valid, now});
    }
    // Only used when paid, where the last insert on the connection is the balance record just
    // written.
    const qint64 recordId = m_db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    t.commit();
    // Notifies after commit, and only for a credited payment.
    if (paid) {
        notifyShop(shopId, QStringLiteral("shop_change_balance"), QStringLiteral("余额变动"),
                   QStringLiteral("您已成功充值%1元").arg(Money::format(amount)),
                   JsonObject{{QStringLiteral("balance_id"), JsonValue(QString::number(recordId))}});
    }
    return std::nullopt;
}
