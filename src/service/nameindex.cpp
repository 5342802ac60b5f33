/*
 * Gives a courier's name or id its index text. Only a text holding a non-ASCII character is passed
 * to the pinyin table.
 */
#include "nameindex.h"

#include "pinyin.h"

QString NameIndex::getFirstName() const
{
    return indexText(firstName);
}

QString NameIndex::getLastName() const
{
    return indexText(lastName);
}

QString NameIndex::indexText(const JsonValue &name)
{
    if (name.isEmptyValue())
        return QStringLiteral("#");
    const QString text = name.text();
    for (const QChar c : text) {
        // One non-ASCII character anywhere sends the text to the table, but the character looked
        // up is always the first one, even when that one is ASCII.
        if (c.unicode() >= 0x80)
            return QString(QLatin1Char(hanziInitialLetter(text.front().unicode())));
    }
    return text;
}
