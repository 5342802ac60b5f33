#pragma once

#include "jsonvalue.h"

#include <QMetaType>
#include <QString>

// One entry of the courier index: a courier's name and id with the section the index puts it in.
struct NameIndex
{
    JsonValue lastName;     // the courier's name
    JsonValue firstName;    // the courier's id
    qint64 sectionNum = 0;  // index section
    qint64 originIndex = 0; // position in the courier list as received

    // The index texts: an all-ASCII text (the empty text included) as it is; otherwise the pinyin
    // initial of its first character ("#" when that is no ideograph of the table); "#" when absent.
    QString getFirstName() const;
    QString getLastName() const;

    static QString indexText(const JsonValue &name);
};

Q_DECLARE_METATYPE(NameIndex)
