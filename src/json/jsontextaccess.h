#pragma once

#include "jsonvalue.h"

// What the reader and writer of this library reach inside values, and nothing else does.
struct JsonTextAccess
{
    // An object from members whose keys the caller has already made distinct.
    static JsonObject objectOfDistinctMembers(QList<JsonObject::Member> &&members)
    {
        JsonObject object;
        object.m_members = std::move(members);
        if (object.m_members.size() >= JsonObject::IndexThreshold)
            object.rebuildIndex();
        return object;
    }

    // A String from its characters.
    static JsonValue string(QStringView text)
    {
        JsonValue value;
        value.setString(text);
        return value;
    }

    // A String's characters, valid while the value lives.
    static QStringView stringView(const JsonValue &string) { return string.stringView(); }

    // Appends a finite Number's text.
    static void appendNumber(QString &out, const JsonValue &number)
    {
        if (number.m_storage == JsonValue::Storage::Digits)
            out.append(QLatin1StringView(number.m_digits, number.m_inlineSize));
        else
            out.append(number.m_text);
    }
};
