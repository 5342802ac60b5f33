/*
 * Keeps the client's settings across launches in an INI file, each value stored as JSON text,
 * while the shop session token goes to a credential store instead. A process-wide store is made on
 * first use by standard() at a path tests may replace; setStandardPath syncs and drops the old
 * store so the next standard() reopens at the new path. setValue and value pair encode with
 * decode: a value that is not an object is wrapped in a one-element array when written and
 * unwrapped when read. keepsWithinBounds measures a value recursively against the text and total
 * limits.
 */
#include "userdefaults.h"

#include "privatefolder.h"
#include "qvjsonutility.h"
#include "secretstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

const QString UserDefaults::ShopIdKey = QStringLiteral("shop_id");
const QString UserDefaults::ShopSessionKey = QStringLiteral("shop_session");
const QString UserDefaults::SessionExpireTimeKey = QStringLiteral("session_expire_time");
const QString UserDefaults::ShopInfoKey = QStringLiteral("shopInfo");
const QString UserDefaults::PushTokenKey = QStringLiteral("push_token");
const QString UserDefaults::IsFirstStartKey = QStringLiteral("isFirstStart");

namespace {

QString g_standardPath;

// The file holds the shop's name, phone, address and balance: it and its folder are for this user
// alone, files written by earlier versions (readable by everyone) included.
const QString &keptPrivate(const QString &path)
{
    QString error;
    // A failure to restrict the folder or the file is only logged: the path is returned either way
    // and the settings still open on it.
    if (!PrivateFolder::make(QFileInfo(path).absolutePath(), &error) || !PrivateFolder::makeFile(path, &error))
        qWarning("UserDefaults: %s", qPrintable(error));
    return path;
}
std::unique_ptr<UserDefaults> g_standard;

// JSON text of a value: an object as it is, anything else wrapped in a one-element array.
std::optional<QString> encode(const JsonValue &value)
{
    // Only a non-object is wrapped: the number 5 is kept as the text "[5]", and decode gives 5
    // back.
    if (value.isObject())
        return QvJsonUtility::jsonValueFromObject(value);
    return QvJsonUtility::jsonValueFromObject(JsonValue(JsonValue::Array{value}));
}

JsonValue decode(const QString &text)
{
    const std::optional<JsonValue> read = QvJsonUtility::jsonValueFromString(text);
    if (!read)
        return {};
    if (read->isObject())
        return *read;
    // Only an array of exactly one element is unwrapped; any other array, like unreadable text,
    // reads as Undefined.
    if (read->isArray() && read->toArray().size() == 1)
        return read->at(0);
    return {};
}

} // namespace

UserDefaults::UserDefaults(const QString &path, SecretStore *secrets)
    : m_settings(std::make_unique<QSettings>(keptPrivate(path), QSettings::IniFormat)), m_secrets(secrets)
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standard()
{
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(standardPath());
    return *g_standard;
}

QString UserDefaults::standardPath()
{
    if (!g_standardPath.isEmpty())
        return g_standardPath;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/settings.ini");
}

void UserDefaults::setStandardPath(const QString &path)
{
    // Pending changes reach the old file before the store is dropped.
    if (g_standard)
        g_standard->sync();
    g_standard.reset();
    g_standardPath = path;
}

SecretStore *UserDefaults::secrets() const
{
    return m_secrets ? m_secrets : SecretStore::current();
}

JsonValue UserDefaults::value(const QString &key) const
{
    // The session is read only from the secret store, never from the INI file.
    if (key == ShopSessionKey) {
        const std::optional<QString> stored = secrets()->value(key);
        return stored ? decode(*stored) : JsonValue();
    }
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid())
        return {};
    return decode(stored.toString());
}

bool UserDefaults::setValue(const QString &key, const JsonValue &value)
{
    // Undefined removes the key and counts as success.
    if (value.isUndefined()) {
        remove(key);
        return true;
    }
    const std::optional<QString> text = encode(value);
    if (!text)
        return false;
    if (key == ShopSessionKey) {
        secrets()->setValue(key, *text); // unchanged values are not written there either
        return true;
    }
    // An unchanged value is not written: every write rewrites the whole file.
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid() || stored.toString() != *text)
        m_settings->setValue(key, *text);
    return true;
}

void UserDefaults::remove(const QString &key)
{
    // A key not held in the INI file is not removed there, so no write is queued for it.
    if (key == ShopSessionKey)
        secrets()->remove(key);
    else if (m_settings->contains(key))
        m_settings->remove(key);
}

bool UserDefaults::contains(const QString &key) const
{
    // Any stored text counts, including the empty text that sign-out leaves.
    if (key == ShopSessionKey)
        return secrets()->value(key).has_value();
    return m_settings->contains(key);
}

void UserDefaults::sync()
{
    m_settings->sync();
}

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}

void UserDefaults::signOut()
{
    UserDefaults &defaults = standard();
    // Both keys become the empty text rather than being removed, so contains() stays true for them
    // after sign-out.
    defaults.setValue(ShopIdKey, JsonValue(QString()));
    defaults.setValue(ShopSessionKey, JsonValue(QString()));
}

namespace {

// Adds the value's measure to *total: false as soon as one of its texts, names or numbers is over
// the text bound, or the total over the value bound.
bool addWithinBounds(const JsonValue &value, qsizetype *total)
{
    // Each value adds its own characters plus one: a string its length, a number the length of its
    // text, anything else zero. The string "ab" adds 3; the array [1] adds 1 for itself and 2 for
    // its element.
    const qsizetype chars = value.isString()   ? value.toString().size()
                            : value.isNumber() ? value.numberText().size()
                                               : 0;
    *total += chars + 1;
    if (chars > UserDefaults::MaxKeptTextChars || *total > UserDefaults::MaxKeptValueChars)
        return false;
    if (value.isArray()) {
        for (const JsonValue &element : value.toArray()) {
            if (!addWithinBounds(element, total))
                return false;
        }
    } else if (value.isObject()) {
        for (const auto &[name, member] : value.toObject()) {
            *total += name.size();
            if (name.size() > UserDefaults::MaxKeptTextChars || !addWithinBounds(member, total))
                return false;
        }
    }
    return true;
}

} // namespace

bool UserDefaults::keepsWithinBounds(const JsonValue &value)
{
    qsizetype total = 0;
    // The walk stops at the first breach, so the rest of an oversized value is never measured.
    return addWithinBounds(value, &total);
}
