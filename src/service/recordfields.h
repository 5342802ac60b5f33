#pragma once

#include "jsonkeytable.h"
#include "jsonvalue.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <initializer_list>

// One record field: its name (for QML), the key of the member it is read from (nullptr: filled from
// no member) and where it lives: a JsonValue, or an integer kept as the member's integer reading.
// A JsonValue field is a text unless it is marked as kept whole (a member that is a structure).
template <class Record> struct RecordField
{
    const char *name;
    const char *key;
    JsonValue Record::*value = nullptr;
    qint64 Record::*integer = nullptr;
    bool whole = false;
};

// A text field's value from its member: the member as the answer gave it (a text, a number, a
// boolean), empty for null, and the empty text for an object or an array, so that nothing showing
// the field gets anything but text.
inline JsonValue textFieldValue(const JsonValue &member)
{
    if (member.isNull())
        return JsonValue();
    if (member.isObject() || member.isArray())
        return JsonValue(QString());
    return member;
}

// A record class's fields, with their names and keys made once. Reading a record visits the object's
// members once, each found among the fields by its key in a table of the JSON library's (hashed
// without Qt's seeded hash: see JsonNameHash), instead of searching the object for each field.
template <class Record> class RecordFields
{
public:
    RecordFields(std::initializer_list<RecordField<Record>> fields) : m_fields(fields)
    {
        m_names.reserve(m_fields.size());
        m_keys.reserve(m_fields.size());
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            m_names.append(QString::fromLatin1(m_fields[i].name));
            m_keys.append(m_fields[i].key ? QString::fromLatin1(m_fields[i].key) : QString());
            if (m_fields[i].key)
                m_byKey.insert(m_keys.last(), i);
        }
    }

    // Every field from the member of its key; an absent or null member leaves it empty (0), an object
    // or an array in a text field gives the empty text.
    Record read(const JsonValue &dict) const
    {
        Record record;
        // Answers mostly list the members in the fields' order: the field after the last one found
        // is tried first.
        qsizetype next = 0;
        for (const auto &[key, value] : dict.toObject()) {
            const qsizetype found = next < m_keys.size() && !m_keys[next].isNull() && m_keys[next] == key
                                        ? next
                                        : m_byKey.number(key);
            if (found < 0)
                continue;
            next = found + 1;
            const RecordField<Record> &field = m_fields[found];
            if (field.integer)
                record.*field.integer = value.intReading();
            else if (!field.whole)
                record.*field.value = textFieldValue(value);
            else if (!value.isNull())
                record.*field.value = value;
        }
        return record;
    }

    // Field name -> value for QML (JsonValue::toVariant(), or the integer).
    QVariantMap variantMap(const Record &record) const
    {
        QVariantMap map;
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            const RecordField<Record> &field = m_fields[i];
            map.insert(m_names[i],
                       field.integer ? QVariant(record.*field.integer) : (record.*field.value).toVariant());
        }
        return map;
    }

private:
    QList<RecordField<Record>> m_fields;
    QList<QString> m_names;
    QList<QString> m_keys; // of each field; null for a field read from no member
    JsonKeyTable m_byKey;
};
