/*
 * UTF-8 gives only U+0000 a zero byte, so cutting at the first zero byte cuts the text at its
 * first NUL character before hashing.
 */
#include "md5.h"

#include <QCryptographicHash>

QString md5HexDigest(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
