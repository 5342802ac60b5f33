#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

// System-version test and the text measure that several screens use.
class KmrGlobal
{
public:
    KmrGlobal() = delete;

    // Whether the system is older than 7.0. The client runs on no such system, so always false.
    static bool isSystemLowIOS7();
    // The same test on a version text, read as a decimal number from its start ("7.1.2" reads 7.1).
    static bool isSystemLowIOS7(const QString &systemVersion);

    // The same measure as KmrLayout::sizeWithString.
    static QSizeF sizeWithString(const QString &text, const QFont &font, const QSizeF &maxSize);
};
