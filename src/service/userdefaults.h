#pragma once

#include "jsonvalue.h"

#include <QString>

#include <memory>

class QSettings;
class SecretStore;

// The application's user-defaults store: what the client keeps across launches.
//
// Values live in an INI file (QSettings) under the application's data location, each as JSON text so
// that types and exact numbers survive (a value that is not an object is wrapped in a one-element
// array). The session token "shop_session" never reaches that file: every read and write of it goes
// through the credential store (SecretStore).
//
// Keys: "shop_id", "shop_session", "session_expire_time", "shopInfo", "push_token", "isFirstStart".
class UserDefaults
{
public:
    static const QString ShopIdKey;            // "shop_id"
    static const QString ShopSessionKey;       // "shop_session"
    static const QString SessionExpireTimeKey; // "session_expire_time"
    static const QString ShopInfoKey;          // "shopInfo"
    static const QString PushTokenKey;         // "push_token"
    static const QString IsFirstStartKey;      // "isFirstStart"

    // A store on the given INI file; secrets go to `secrets`, or to SecretStore::current() when null.
    explicit UserDefaults(const QString &path, SecretStore *secrets = nullptr);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The application's store (made on first use, at standardPath()).
    static UserDefaults &standard();
    // "settings.ini" under the application's data location, unless a test set another path.
    static QString standardPath();
    // Tests: use another file for the application's store (an empty path restores the default);
    // the store is reopened on the next standard().
    static void setStandardPath(const QString &path);

    // The stored value, Undefined when none is stored (or the stored text is unreadable).
    JsonValue value(const QString &key) const;
    // Stores the value; an Undefined value removes the key. Returns false when the value cannot be
    // written as JSON (too deep, a non-finite number); the stored value is then left as it was.
    bool setValue(const QString &key, const JsonValue &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    // Writes pending changes to the file now.
    void sync();

    QString fileName() const;

    // Bounds of what the client keeps from the service (the shop record, the sign-in values): every
    // text, member name and number at most MaxKeptTextChars characters, and a whole value at most
    // MaxKeptValueChars (its texts, names and numbers, and one for each value). Every later start
    // reads the file back whole.
    static constexpr qsizetype MaxKeptTextChars = 4 * 1024;
    static constexpr qsizetype MaxKeptValueChars = 32 * 1024;
    static bool keepsWithinBounds(const JsonValue &value);

    // Sign-out: "shop_id" and "shop_session" become the empty text; nothing else changes.
    static void signOut();

private:
    SecretStore *secrets() const;

    std::unique_ptr<QSettings> m_settings;
    SecretStore *m_secrets = nullptr;
};
