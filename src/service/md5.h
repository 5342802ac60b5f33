#pragma once

#include <QString>

// MD5 of the text's UTF-8 bytes up to the first NUL character, as 32 lower-case hex digits.
QString md5HexDigest(const QString &text);
