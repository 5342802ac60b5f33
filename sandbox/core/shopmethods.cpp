// Sign-in, registration, passwords, the shop record and the captchas.

#include "captchaimage.h"
#include "sandboxservice.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>

#include <sodium.h>

namespace {

// An image captcha can be used for five minutes after its create_time. Both useCode and
// dropExpiredCaptchas measure its age from that column.
constexpr qint64 ImageCaptchaLifetime = 5 * 60;
// An SMS code lives ten minutes. A re-send in captchaSms rewrites create_time, so the window
// restarts from the latest code.
constexpr qint64 SmsCodeLifetime = 10 * 60;
// useCode treats a captcha as dead once attempts reaches this count. After five wrong codes,
// attempts is 5 and even the right code fails.
constexpr int MaxCodeAttempts = 5;

// These keys are the ones "shop.add" accepts and "shop.getType" lists, in this order. The list is
// a function-local static, built on first use.
const QList<std::pair<QString, QString>> &shopTypes()
{
    static const QList<std::pair<QString, QString>> types = {
        {QStringLiteral("1"), QStringLiteral("餐饮美食")}, {QStringLiteral("2"), QStringLiteral("生鲜果蔬")},
        {QStringLiteral("3"), QStringLiteral("超市便利")}, {QStringLiteral("4"), QStringLiteral("鲜花蛋糕")},
        {QStringLiteral("5"), QStringLiteral("医药健康")}, {QStringLiteral("6"), QStringLiteral("其他")},
    };
    return types;
}

// Returns 2×bytes lowercase hex digits from libsodium's random source; randomHex(16) gives a
// 32-character captcha key.
QString randomHex(int bytes)
{
    QByteArray buffer(bytes, Qt::Uninitialized);
    // The call fills the whole uninitialized buffer, so no unset byte reaches the text.
    randombytes_buf(buffer.data(), size_t(bytes));
    return QString::fromLatin1(buffer.toHex());
}

// randombytes_uniform(10) draws each digit evenly from 0..9. Leading zeros are kept, so "0042" is
// a valid four-digit code.
QString randomDigits(int count)
{
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar(u'0' + int(randombytes_uniform(10)));
    return digits;
}

// The anchors demand exactly eleven ASCII digits, the first being 1. A leading "+", a country
// prefix or a twelfth digit all fail.
bool isMobile(const QString &phone)
{
    static const QRegularExpression pattern(QStringLiteral("^1[0-9]{10}$"));
    return pattern.match(phone).hasMatch();
}

// A required text parameter: present, and not blank.
std::optional<QString> requiredText(const MethodCall &call, const char *key, int maxLength)
{
    const QString text = call.text(key);
    // Blank means empty after trimming, so "   " is refused. The length limit counts characters of
    // the untrimmed text, which is also what the caller stores.
    if (text.trimmed().isEmpty() || Methods::textLength(text) > maxLength)
        return std::nullopt;
    return text;
}

// Checks the password pair of a registration, a reset or a change.
std::optional<MethodResult> checkNewPassword(const MethodCall &call)
{
    const QString password = call.text("new_password");
    // An absent new_password gets its own message before any length check.
    if (password.isEmpty())
        return Methods::badParameter(QStringLiteral("请输入新密码"));
    // Lengths are counted in characters: six emoji pass as 6, though they take 12 UTF-16 units.
    if (Methods::textLength(password) < 6 || Methods::textLength(password) > 20)
        return Methods::badParameter(QStringLiteral("密码长度应为6到20位"));
    // The repeat must match exactly, spaces included. An absent repeat_password reads as "" and so
    // never equals a non-empty password.
    if (call.text("repeat_password") != password)
        return Methods::badParameter(QStringLiteral("两次输入的密码不一致"));
    return std::nullopt;
}

// Checks a code against a captcha of the given kind; a wrong code counts against the captcha, a
// right one uses it up. Gives the captcha's phone on success.
std::optional<QString> useCode(MethodCall &call, const QString &kind, const QString &key, const QString &code,
                               qint64 lifetime)
{
    // The kind is part of the lookup, so an image captcha's key and code cannot stand in for an
    // SMS code, nor the other way round.
    QSqlQuery q =
        call.db.query(QStringLiteral("SELECT code, phone, create_time, used, attempts FROM captchas "
                                     "WHERE captcha_key = ? AND kind = ?"),
                      {key, kind});
    if (key.isEmpty() || !q.next())
        return std::nullopt;
    // A captcha is alive when it is unused, has fewer than MaxCodeAttempts wrong tries and is
    // within its lifetime. One created at 1000 with lifetime 300 is alive through 1299 and dead
    // from 1300.
    const bool alive = q.value(3).toInt() == 0 && q.value(4).toInt() < MaxCodeAttempts &&
                       q.value(2).toLongLong() + lifetime > call.nowSecs();
    // A dead captcha fails without raising its count.
    if (!alive)
        return std::nullopt;
    // An empty code counts as a wrong attempt, like any mismatch. The comparison ignores case.
    if (code.isEmpty() || code.compare(q.value(0).toString(), Qt::CaseInsensitive) != 0) {
        // The count is raised inside the caller's transaction. Each caller commits on this failure
        // so the count is kept.
        call.db.query(QStringLiteral("UPDATE captchas SET attempts = attempts + 1 WHERE captcha_key = ?"),
                      {key});
        return std::nullopt;
    }
    // Marking the captcha used stops the same code from passing twice. The row stays until
    // dropExpiredCaptchas removes it by age.
    call.db.query(QStringLiteral("UPDATE captchas SET used = 1 WHERE captcha_key = ?"), {key});
    // Rows written by captchaImage carry no phone, so the text is then empty but the optional
    // still holds a value. captchaSms only tests that a value is present.
    return q.value(1).toString();
}

// Captchas past their lifetime can no longer be used: they are dropped whenever a new one is made.
void dropExpiredCaptchas(const MethodCall &call)
{
    // The cut-off depends on the kind. With now = 10000, image rows created at or before 9700 go,
    // and SMS rows at or before 9400. These are exactly the rows that useCode's age rule refuses.
    call.db.query(QStringLiteral("DELETE FROM captchas WHERE create_time <= CASE kind WHEN 'image' THEN ?"
                                 " ELSE ? END"),
                  {call.nowSecs() - ImageCaptchaLifetime, call.nowSecs() - SmsCodeLifetime});
}

MethodResult wrongPhoneOrPassword()
{
    // An unknown phone and a wrong password get this same answer.
    return MethodResult::fail(ErrorCode::LoginFailed, QStringLiteral("手机号码或密码错误"));
}

MethodResult signInLocked(qint64 seconds)
{
    // The time left is rounded up to whole minutes, with at least one: 61 s gives 2, 60 s gives 1
    // and 0 s gives 1.
    const qint64 minutes = std::max<qint64>(1, (seconds + 59) / 60);
    return MethodResult::fail(ErrorCode::Limit,
                              QStringLiteral("密码错误次数过多，请%1分钟后再试").arg(minutes));
}

// The shop's sign-in lock, when one is in force.
std::optional<MethodResult> checkSignInLock(const MethodCall &call, qint64 shopId)
{
    // With no row, the invalid QVariant converts to 0, which is never after now, so the shop is
    // not locked.
    const qint64 lockedUntil =
        call.db
            .scalar(QStringLiteral("SELECT locked_until FROM sign_in_failures WHERE shop_id = ?"), {shopId})
            .toLongLong();
    // The lock holds while now is before locked_until. From that exact second, sign-in proceeds.
    if (lockedUntil > call.nowSecs())
        return signInLocked(lockedUntil - call.nowSecs());
    return std::nullopt;
}

// Counts a wrong password; the last one allowed within the window locks the shop's sign-in.
MethodResult countWrongPassword(const MethodCall &call, qint64 shopId)
{
    const SandboxOptions &options = call.service.options();
    // A limit of 0 or below counts nothing and writes no row, so no lock can ever form.
    if (options.signInFailureLimit <= 0)
        return wrongPhoneOrPassword();
    // The read, the new count and the write happen as one step.
    SandboxTransaction t(call.db);
    QSqlQuery q = call.db.query(
        QStringLiteral("SELECT failures, first_failure FROM sign_in_failures WHERE shop_id = ?"), {shopId});
    // Without a row, or with a first failure outside the window, the count restarts at 1 from now.
    qint64 failures = 1;
    qint64 first = call.nowSecs();
    // With a limit of 10 and a window of 900, a first failure at 1000 lets nine more by 1899 lock
    // on the tenth. A failure at 1900 starts a new count at 1.
    if (q.next() && q.value(1).toLongLong() + options.signInFailureWindowSeconds > call.nowSecs()) {
        failures = q.value(0).toLongLong() + 1;
        first = q.value(1).toLongLong();
    }
    // Using >= means the limit-th wrong password itself locks, not the one after it.
    const bool lock = failures >= options.signInFailureLimit;
    // A lock starts a new count: after it, the shop has the whole allowance again.
    call.db.query(
        QStringLiteral("INSERT OR REPLACE INTO sign_in_failures"
                       " (shop_id, failures, first_failure, locked_until) VALUES (?, ?, ?, ?)"),
        {shopId, lock ? 0 : failures, first, lock ? call.nowSecs() + options.signInLockSeconds : 0});
    t.commit();
    if (lock) {
        call.service.log(
            QStringLiteral("sign-in of shop %1 locked after %2 wrong passwords").arg(shopId).arg(failures));
        // The answer reports the full lock time, since the lock has only just begun.
        return signInLocked(options.signInLockSeconds);
    }
    return wrongPhoneOrPassword();
}

// Deletes the shop's count and any lock. Called after a right password at sign-in and after a
// password reset.
void clearWrongPasswords(const MethodCall &call, qint64 shopId)
{
    call.db.query(QStringLiteral("DELETE FROM sign_in_failures WHERE shop_id = ?"), {shopId});
}

std::optional<qint64> shopIdByPhone(const SandboxDb &db, const QString &phone)
{
    // With no shop row the scalar is an invalid QVariant, which gives nothing here.
    const QVariant id = db.scalar(QStringLiteral("SELECT id FROM shops WHERE phone = ?"), {phone});
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

JsonValue nullableText(const QVariant &value)
{
    // A NULL column becomes JSON null, while an empty text stays "".
    return value.isNull() ? JsonValue(nullptr) : JsonValue(value.toString());
}

} // namespace

namespace ShopMethods {

MethodResult login(MethodCall &call)
{
    const QString phone = call.text("shop_phone");
    const QString password = call.text("password");
    if (phone.isEmpty() || password.isEmpty())
        return Methods::badParameter(QStringLiteral("请输入手机号码和密码"));
    QSqlQuery q = call.db.query(
        QStringLiteral("SELECT id, password_hash, shop_name, is_enabled FROM shops WHERE phone = ?"),
        {phone});
    // An unknown phone counts no failure, since there is no shop to count against.
    if (!q.next())
        return wrongPhoneOrPassword();
    const qint64 shopId = q.value(0).toLongLong();
    // While locked, no password is tried, the right one included.
    if (std::optional<MethodResult> locked = checkSignInLock(call, shopId))
        return *locked;
    if (!SandboxService::verifyPassword(q.value(1).toString(), password))
        return countWrongPassword(call, shopId);
    // The count is cleared before the enabled check. A disabled shop's right password still resets
    // it, then gets Forbidden and no session.
    clearWrongPasswords(call, shopId);
    // is_enabled is compared as the text "1"; any other value refuses the sign-in.
    if (q.value(3).toString() != QLatin1String("1"))
        return MethodResult::fail(ErrorCode::Forbidden, QStringLiteral("该店铺已停用，请联系客服"));
    const QString shopName = q.value(2).toString();

    // A push token that cannot be bound (not issued, or it serves another shop) leaves the sign-in as
    // it is; the client learns it from the upload it sends after the sign-in, and registers afresh.
    const QString pushToken = call.text("push_token");
    // A token over 200 characters is skipped without a log line. 200 is the same limit that
    // uploadPushToken enforces.
    if (!pushToken.isEmpty() && Methods::textLength(pushToken) <= 200 &&
        !call.service.bindPushRegistration(shopId, pushToken))
        call.service.log(QStringLiteral("push token not bound at sign-in"));

    // signIn marks every earlier session of the shop replaced, so this sign-in ends those on other
    // devices.
    const SandboxService::Session session = call.service.signIn(shopId);
    JsonObject data;
    // "id" and "shop_id" carry the same number, as text.
    data.insert(QStringLiteral("id"), JsonValue(QString::number(shopId)));
    data.insert(QStringLiteral("name"), JsonValue(shopName));
    data.insert(QStringLiteral("shop_id"), JsonValue(QString::number(shopId)));
    data.insert(QStringLiteral("shop_session"), JsonValue(session.token));
    data.insert(QStringLiteral("session_expire_time"), JsonValue(ShanghaiTime::format(session.expires)));
    return MethodResult::ok(JsonValue(data));
}

MethodResult add(MethodCall &call)
{
    // Each field is checked in turn, and the first failure answers with its own message. The SMS
    // code is spent only after every field has passed, so a bad field leaves the code usable.
    const std::optional<QString> shopName = requiredText(call, "shop_name", 50);
    if (!shopName)
        return Methods::badParameter(QStringLiteral("请输入店铺名称（50字以内）"));
    const std::optional<QString> operatorName = requiredText(call, "shop_operator_name", 30);
    if (!operatorName)
        return Methods::badParameter(QStringLiteral("请输入店铺联系人（30字以内）"));
    const std::optional<QString> contactPhone = requiredText(call, "shop_phone", 20);
    if (!contactPhone)
        return Methods::badParameter(QStringLiteral("请输入联系方式"));
    const std::optional<QString> address = requiredText(call, "address", 200);
    if (!address)
        return Methods::badParameter(QStringLiteral("请输入店铺地址（200字以内）"));
    const QString dayTotal = call.text("day_total");
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    // day_total is optional. When given, its trimmed form must be 1 to 7 digits, and the trimmed
    // form is stored.
    if (!dayTotal.isEmpty() && !digits.match(dayTotal.trimmed()).hasMatch())
        return Methods::badParameter(QStringLiteral("日均单量请填写数字"));
    const QString type = call.text("type");
    bool knownType = false;
    for (const auto &entry : shopTypes())
        knownType = knownType || entry.first == type;
    if (!knownType)
        return Methods::badParameter(QStringLiteral("请选择商家类型"));
    const QString city = call.text("city");
    // The city is optional and only its length is limited.
    if (Methods::textLength(city) > 50)
        return Methods::badParameter(QStringLiteral("城市名称过长"));
    const std::optional<QString> latitude = Methods::coordinate(call, "latitude", 90);
    const std::optional<QString> longitude = Methods::coordinate(call, "longitude", 180);
    // An absent coordinate is "", which passes. A non-number or a value beyond ±90 or ±180 refuses
    // the registration.
    if (!latitude || !longitude)
        return Methods::badParameter(QStringLiteral("店铺坐标无效，请重新选择位置"));
    if (std::optional<MethodResult> refused = checkNewPassword(call))
        return *refused;

    // One transaction spans spending the code, the check for an existing phone and the insert.
    SandboxTransaction t(call.db);
    // The account's phone comes from the SMS captcha row, not from shop_phone, which is stored
    // only as the contact phone.
    const std::optional<QString> phone = useCode(call, QStringLiteral("sms"), call.text("captcha_key"),
                                                 call.text("captcha_content"), SmsCodeLifetime);
    if (!phone) {
        t.commit(); // keep the count of wrong attempts
        return MethodResult::fail(ErrorCode::BadCaptcha,
                                  QStringLiteral("短信验证码错误或已过期，请重新获取"));
    }
    if (shopIdByPhone(call.db, *phone))
        return MethodResult::fail(ErrorCode::AccountExists, QStringLiteral("该手机号已注册，请直接登录"));

    QSqlQuery q = call.db.query(
        QStringLiteral(
            "INSERT INTO shops (phone, password_hash, shop_name, branch_id, branch_name, type,"
            " shop_operator_name, contact_phone, latitude, longitude, address, city, day_total, created)"
            " VALUES (?, ?, ?, '0', NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {*phone, call.service.hashPassword(call.text("new_password")), *shopName, type, *operatorName,
         *contactPhone, *latitude, *longitude, *address, city, dayTotal.trimmed(), call.nowSecs()});
    // The new row's id is read before commit and returned as text.
    const qint64 shopId = q.lastInsertId().toLongLong();
    t.commit();
    call.service.log(QStringLiteral("new shop %1 registered for %2").arg(shopId).arg(*phone));
    JsonObject data;
    data.insert(QStringLiteral("shop_id"), JsonValue(QString::number(shopId)));
    return MethodResult::ok(JsonValue(data));
}

MethodResult forgetPassword(MethodCall &call)
{
    const QString phone = call.text("shop_phone");
    if (!isMobile(phone))
        return Methods::badParameter(QStringLiteral("请输入正确的手机号码"));
    if (std::optional<MethodResult> refused = checkNewPassword(call))
        return *refused;
    SandboxTransaction t(call.db);
    const std::optional<QString> codePhone = useCode(call, QStringLiteral("sms"), call.text("captcha_key"),
                                                     call.text("captcha_content"), SmsCodeLifetime);
    // The code must have been sent to this very phone. useCode has already marked a right code for
    // another phone as used, and the commit keeps that mark.
    if (!codePhone || *codePhone != phone) {
        t.commit();
        return MethodResult::fail(ErrorCode::BadCaptcha,
                                  QStringLiteral("短信验证码错误或已过期，请重新获取"));
    }
    // Whether the phone is registered is told only after a right code for it.
    const std::optional<qint64> shopId = shopIdByPhone(call.db, phone);
    if (!shopId)
        return MethodResult::fail(ErrorCode::NoAccount, QStringLiteral("该手机号尚未注册"));
    call.db.query(QStringLiteral("UPDATE shops SET password_hash = ? WHERE id = ?"),
                  {call.service.hashPassword(call.text("new_password")), *shopId});
    // Whoever held the old password is signed out everywhere; the owner, proven by the SMS code, may
    // sign in again at once.
    call.service.endSessions(*shopId);
    // A reset clears any sign-in lock, so the owner can sign in with the new password at once.
    clearWrongPasswords(call, *shopId);
    t.commit();
    return MethodResult::ok();
}

MethodResult changePassword(MethodCall &call)
{
    const QString hash =
        call.db.scalar(QStringLiteral("SELECT password_hash FROM shops WHERE id = ?"), {call.shopId})
            .toString();
    // A missing shop yields an empty hash. A wrong old password is not counted toward the sign-in
    // lock.
    if (!SandboxService::verifyPassword(hash, call.text("old_password")))
        return MethodResult::fail(ErrorCode::BadPassword, QStringLiteral("原密码错误"));
    if (std::optional<MethodResult> refused = checkNewPassword(call))
        return *refused;
    SandboxTransaction t(call.db);
    call.db.query(QStringLiteral("UPDATE shops SET password_hash = ? WHERE id = ?"),
                  {call.service.hashPassword(call.text("new_password")), call.shopId});
    // The shop stays signed in here with its session; every other session of the shop ends.
    call.service.endSessions(call.shopId, call.text("shop_session"));
    t.commit();
    return MethodResult::ok();
}

JsonObject shopRecord(const SandboxDb &db, qint64 shopId)
{
    // Returns an empty object when no shop has this id.
    QSqlQuery q = db.query(
        QStringLiteral(
            "SELECT shop_name, phone, contact_phone, branch_id, branch_name, is_enabled, type,"
            " shop_operator_name, latitude, longitude, address, balance, frozen_balance, valid_balance,"
            " logic_type FROM shops WHERE id = ?"),
        {shopId});
    JsonObject shop;
    if (!q.next())
        return shop;
    QStringList platformIds;
    // Platform ids are joined in their stored position order, e.g. "3,1", and give "" when the
    // shop has none.
    QSqlQuery p =
        db.query(QStringLiteral("SELECT platform_id FROM shop_platforms WHERE shop_id = ? ORDER BY position"),
                 {shopId});
    while (p.next())
        platformIds << p.value(0).toString();
    const QString id = QString::number(shopId);
    const QString contact = q.value(2).toString();
    shop.insert(QStringLiteral("id"), JsonValue(id));
    shop.insert(QStringLiteral("name"), JsonValue(q.value(0).toString()));
    shop.insert(QStringLiteral("shop_id"), JsonValue(id));
    shop.insert(QStringLiteral("shop_name"), JsonValue(q.value(0).toString()));
    // The contact phone is shown, falling back to the sign-in phone when the contact phone is
    // empty.
    shop.insert(QStringLiteral("shop_phone"), JsonValue(contact.isEmpty() ? q.value(1).toString() : contact));
    shop.insert(QStringLiteral("branch_id"), nullableText(q.value(3)));
    shop.insert(QStringLiteral("branch_name"), nullableText(q.value(4)));
    shop.insert(QStringLiteral("is_enabled"), JsonValue(q.value(5).toString()));
    shop.insert(QStringLiteral("type"), nullableText(q.value(6)));
    shop.insert(QStringLiteral("shop_operator_name"), nullableText(q.value(7)));
    shop.insert(QStringLiteral("platform_ids"), JsonValue(platformIds.join(u',')));
    shop.insert(QStringLiteral("latitude"), nullableText(q.value(8)));
    shop.insert(QStringLiteral("longitude"), nullableText(q.value(9)));
    shop.insert(QStringLiteral("address"), nullableText(q.value(10)));
    // The money columns are read as integers and turned into text by Money::format.
    shop.insert(QStringLiteral("balance"), JsonValue(Money::format(q.value(11).toLongLong())));
    shop.insert(QStringLiteral("frozen_balance"), JsonValue(Money::format(q.value(12).toLongLong())));
    shop.insert(QStringLiteral("valid_balance"), JsonValue(Money::format(q.value(13).toLongLong())));
    shop.insert(QStringLiteral("logic_type"), JsonValue(q.value(14).toString()));
    return shop;
}

MethodResult get(MethodCall &call)
{
    return MethodResult::ok(JsonValue(shopRecord(call.db, call.shopId)));
}

MethodResult getType(MethodCall &)
{
    // The answer is an object mapping each type key to its title.
    JsonObject types;
    for (const auto &[key, title] : shopTypes())
        types.insert(key, JsonValue(title));
    return MethodResult::ok(JsonValue(types));
}

MethodResult uploadPushToken(MethodCall &call)
{
    const QString token = call.text("push_token");
    // A blank or over-long token is a bad parameter. A token that cannot be bound, because it was
    // not issued or is bound to another shop, is Forbidden.
    if (token.trimmed().isEmpty() || Methods::textLength(token) > 200)
        return Methods::badParameter(QStringLiteral("推送标识无效"));
    if (!call.service.bindPushRegistration(call.shopId, token))
        return MethodResult::fail(ErrorCode::Forbidden, QStringLiteral("推送标识无法绑定"));
    return MethodResult::ok();
}

MethodResult captchaImage(MethodCall &call)
{
    // The client sends the size of its image view as "%f" texts, in points.
    bool okW = false;
    bool okH = false;
    const double width = call.text("width").toDouble(&okW);
    const double height = call.text("height").toDouble(&okH);
    // The range tests are negated, so a NaN width or height, which fails every comparison, is
    // refused too.
    if (!okW || !okH || !(width >= 20 && width <= 400) || !(height >= 10 && height <= 200))
        return Methods::badParameter(QStringLiteral("验证码图片尺寸无效"));
    // The image code is four digits under a fresh 32-hex-digit key.
    const QString code = randomDigits(4);
    const QString key = randomHex(16);
    // Expired captchas of both kinds are dropped before the new row goes in.
    dropExpiredCaptchas(call);
    call.db.query(
        QStringLiteral(
            "INSERT INTO captchas (captcha_key, kind, code, create_time) VALUES (?, 'image', ?, ?)"),
        {key, code, call.nowSecs()});
    // Drawn at twice the size in points, for sharp pictures on high-density screens.
    const QByteArray png = CaptchaImage::png(code, int(width * 2), int(height * 2));
    JsonObject data;
    data.insert(QStringLiteral("captcha_key"), JsonValue(key));
    data.insert(QStringLiteral("captcha_base64"), JsonValue(QString::fromLatin1(png.toBase64())));
    return MethodResult::ok(JsonValue(data));
}

MethodResult captchaSms(MethodCall &call)
{
    const QString phone = call.text("phone_number");
    if (!isMobile(phone))
        return Methods::badParameter(QStringLiteral("请输入正确的手机号码"));
    const JsonValue isCheck = call.param("is_check");
    // is_check may be absent or a JSON boolean. A text such as "true" is refused.
    if (!isCheck.isUndefined() && !isCheck.isBool())
        return Methods::badParameter(QStringLiteral("参数is_check无效"));

    SandboxTransaction t(call.db);
    // Every SMS request spends one image code, so each re-send needs a fresh image captcha.
    if (!useCode(call, QStringLiteral("image"), call.text("captcha_key"), call.text("captcha_content"),
                 ImageCaptchaLifetime)) {
        t.commit();
        return MethodResult::fail(ErrorCode::BadCaptcha,
                                  QStringLiteral("图片验证码错误或已过期，请点击图片刷新"));
    }

    // The first request of a road makes a new code key; a re-send (without is_check) sends a new
    // code under the key the phone already holds, since the code step keeps its first key.
    QString key;
    // Unless is_check is true, the newest unused SMS key for this phone that is still within its
    // lifetime is reused. The age test matches useCode's.
    if (!isCheck.toBool()) {
        key = call.db
                  .scalar(QStringLiteral(
                              "SELECT captcha_key FROM captchas WHERE kind = 'sms' AND phone = ? AND used = 0"
                              " AND create_time > ? ORDER BY create_time DESC LIMIT 1"),
                          {phone, call.nowSecs() - SmsCodeLifetime})
                  .toString();
    }
    const QString code = randomDigits(6);
    // A new key is made when no live key was found, or when is_check asked for a fresh one.
    if (key.isEmpty()) {
        dropExpiredCaptchas(call);
        key = randomHex(16);
        call.db.query(QStringLiteral("INSERT INTO captchas (captcha_key, kind, code, phone, create_time)"
                                     " VALUES (?, 'sms', ?, ?, ?)"),
                      {key, code, phone, call.nowSecs()});
    } else {
        // A re-send replaces the code, restarts its lifetime and zeroes its wrong attempts, so the
        // earlier code stops working.
        call.db.query(
            QStringLiteral(
                "UPDATE captchas SET code = ?, create_time = ?, attempts = 0 WHERE captcha_key = ?"),
            {code, call.nowSecs(), key});
    }
    t.commit();
    // The code appears only in the service's log; the client gets just the key.
    call.service.log(QStringLiteral("SMS code for %1: %2").arg(phone, code));
    JsonObject data;
    data.insert(QStringLiteral("captcha_key"), JsonValue(key));
    return MethodResult::ok(JsonValue(data));
}

} // namespace ShopMethods
