#pragma once

#include "jsonvalue.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// Base of the records built from the service's answers.
//
// Every field is a JsonValue kept as the answer gave it: a text stays a text, a number keeps its exact
// decimal text, a boolean stays a boolean. An absent member and a JSON null both leave the field
// empty (Undefined). A text field whose member is an object or an array holds the empty text; only
// the fields marked as structures keep one. Each record class has the same set of class functions:
//   infoFromDict(value)    one record; a value that is not an object gives a record with empty fields
//   arrayFromArray(value)  one record per element, in order; nothing for a non-array, [] or an empty
//                          result; an element that is not an object gives an empty record
//   arrayFromDict(value)   arrayFromArray(value["data"])
//   toVariantMap()         field name -> value for QML (JsonValue::toVariant())
class BaseInfo
{
    Q_GADGET

public:
    JsonValue ID;   // "id"
    JsonValue name; // "name"

    static BaseInfo infoFromDict(const JsonValue &dict);
    static std::optional<QList<BaseInfo>> arrayFromArray(const JsonValue &array);
    static std::optional<QList<BaseInfo>> arrayFromDict(const JsonValue &dict);

    // Orders by the ID texts, ignoring case (an ID held as a number by its decimal text).
    int compare(const BaseInfo &other) const;
    // True when both ID texts are equal.
    bool isEqual(const BaseInfo &other) const;

    Q_INVOKABLE QVariantMap toVariantMap() const;

protected:
    // Fills ID and name from "id" and "name".
    void fillBase(const JsonValue &dict);
};

// A record field filled from a JSON member: the member's value unless it is null (then empty).
inline JsonValue recordMember(const JsonValue &dict, const QString &key)
{
    JsonValue v = dict[key];
    return v.isNull() ? JsonValue() : v;
}
inline JsonValue recordMember(const JsonValue &dict, const char *key)
{
    return recordMember(dict, QString::fromUtf8(key));
}

// arrayFromArray for any record class with a static infoFromDict: the elements the filter keeps (all
// of them by default) as records; nothing when the value is no array or no element is kept.
template <class Record, class Keep = bool (*)(const JsonValue &)>
std::optional<QList<Record>> recordsFromArray(
    const JsonValue &array, Keep keep = [](const JsonValue &) { return true; })
{
    if (!array.isArray())
        return std::nullopt;
    QList<Record> records;
    const JsonValue::Array &elements = array.toArray();
    records.reserve(elements.size());
    for (const JsonValue &element : elements) {
        if (keep(element))
            records.append(Record::infoFromDict(element));
    }
    if (records.isEmpty())
        return std::nullopt;
    return records;
}

// Whether a value serves as a record's id: a number, or a text that is not empty.
inline bool isRecordId(const JsonValue &value)
{
    return value.isNumber() || (value.isString() && !value.toString().isEmpty());
}

// The rows of a list answer, for a record class that names its id member (Record::IdKey):
// recordsFromArray without the elements whose id is missing, null or not an id (isRecordId), so
// that no row without its id is shown, chosen or sent back. Nothing when no row is left.
template <class Record> std::optional<QList<Record>> rowsFromArray(const JsonValue &array)
{
    return recordsFromArray<Record>(
        array, [](const JsonValue &element) { return isRecordId(element[Record::IdKey]); });
}

Q_DECLARE_METATYPE(BaseInfo)
