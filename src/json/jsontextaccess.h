#pragma once

#include "jsonvalue.h"

// What the reader and writer of this library reach inside values, and nothing else does.
struct JsonTextAccess
{
    // An object with room for capacity members, filled by appendMember.
    static JsonObject objectWithRoom(qsizetype capacity)
    {
        JsonObject object;
        if (capacity > 0)
            object.detach(capacity);
        return object;
    }

    // Appends a member, whatever the keys before it (see objectValue); its value, to be read in
    // place, stays valid until the next member is appended.
    template <typename Key> static JsonValue &appendMember(JsonObject &object, Key &&key)
    {
        const qsizetype n = object.size();
        if (n == object.m_capacity)
            object.detach(n < 4 ? 4 : n + n / 2);
        auto *member = new (object.d->members() + n) JsonObject::Member(std::forward<Key>(key), JsonValue());
        ++object.d->size;
        return member->second;
    }

    static JsonValue &memberValue(JsonObject &object, qsizetype i) { return object.d->members()[i].second; }

    // The value of an object filled by appendMember. keysMayRepeat: a key may have been appended
    // more than once; the first place keeps the last value (a duplicate key read from text).
    static JsonValue objectValue(JsonObject &&object, bool keysMayRepeat)
    {
        if (keysMayRepeat && object.d)
            JsonObject::keepDistinct(object.d);
        else if (object.size() >= JsonObject::IndexThreshold)
            JsonObject::rebuildIndex(object.d);
        return JsonValue(std::move(object));
    }

    // A String from its characters.
    static JsonValue string(QStringView text)
    {
        JsonValue value;
        value.setString(text);
        return value;
    }

    // A String from Latin-1 characters.
    static JsonValue latin1String(const char *text, qsizetype size)
    {
        JsonValue value;
        value.setLatin1String(text, size);
        return value;
    }

    // A Number from its text in Latin-1 (see JsonValue::fromNumberText).
    static JsonValue number(const char *text, qsizetype size) { return JsonValue::fromLatin1NumberText(text, size); }

    // A String's characters, valid while the value and buffer (InlineCapacity units) live.
    static constexpr qsizetype InlineCapacity = JsonValue::InlineCapacity;
    static QStringView stringView(const JsonValue &string, char16_t *buffer) { return string.stringView(buffer); }

    // Appends a finite Number's text.
    static void appendNumber(QString &out, const JsonValue &number)
    {
        char16_t buffer[JsonValue::InlineCapacity];
        out.append(number.numberView(buffer));
    }
};
