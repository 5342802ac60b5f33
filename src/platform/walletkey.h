#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The key that the desktop wallet and the wallet's far end share. The wallet signs each payment it
// asks the far end to make, and the far end pays only what carries that signature, so that holding
// the client's settings (its request secret included, which every client build carries) is not
// enough to pay an order.
//
// The key lives in a file of its own, outside the client's settings: the [wallet] key_file setting,
// by default "shop-wallet/wallet.key" in the user's data folder. It holds 64 hex digits (32 random
// bytes) and only its owner may read it. Whichever side needs it first makes it.
class WalletKey
{
public:
    static QString defaultPath();

    // The key in the file. Nothing, with the reason in *error, when the file cannot be read, is not
    // the user's own, may be read by others than its owner, or holds anything but the key.
    static std::optional<QByteArray> load(const QString &path, QString *error = nullptr);
    // As load(); a missing file is first made with a new random key (a new folder for it is made
    // for the owner only). Two processes making it at once end up with one key.
    static std::optional<QByteArray> loadOrCreate(const QString &path, QString *error = nullptr);

    // A text's signature with the key: HMAC-SHA256 over its UTF-8 bytes, in Base64.
    static QString sign(const QByteArray &key, const QString &text);
    // Whether the signature is the text's with the key (compared in constant time).
    static bool verify(const QByteArray &key, const QString &text, const QString &signature);
};
