#pragma once

#include "jsonvalue.h"

// What the reader and writer of this library reach inside values, and nothing else does.
struct JsonTextAccess
{
    // An object with room for capacity members, filled by appendDistinctMember.
    static JsonObject objectWithRoom(qsizetype capacity)
    {
        JsonObject object;
        if (capacity > 0)
            object.detach(capacity);
        return object;
    }

    // Appends a member whose key the object does not hold yet; its value, to be read in place, stays
    // valid until the next member is appended.
    static JsonValue &appendDistinctMember(JsonObject &object, const QString &key)
    {
        const qsizetype n = object.size();
        if (n == object.m_capacity)
            object.detach(n < 4 ? 4 : n + n / 2);
        auto *member = new (object.d->members() + n) JsonObject::Member(key, JsonValue());
        ++object.d->size;
        return member->second;
    }

    static JsonValue &memberValue(JsonObject &object, qsizetype i) { return object.d->members()[i].second; }

    // The value of an object filled by appendDistinctMember.
    static JsonValue objectValue(JsonObject &&object)
    {
        if (object.size() >= JsonObject::IndexThreshold)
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

    // Small arrays read from text take their blocks from slabs (see JsonArray): one after another
    // in the cursor's slab, a new slab when a block does not fit the rest of it. A text uses slabs
    // when its arrays of 1 to SlabArrayMax elements hold SlabSlots / 2 elements or more; a text
    // with fewer gives them blocks of their own, so that a small answer costs no slab.
    //
    // A slab's slot may hold an object or a large array, whose block holds references. Such a
    // block must not point back into the slab that holds it (the two would keep each other): an
    // array opened inside one, while the array that holds it is open in the cursor's slab, takes a
    // block of its own.
    static constexpr qsizetype SlabArrayMax = JsonArray::SlabArrayMax;
    static constexpr qsizetype SlabSlots = JsonArray::SlabSlots;
    struct SlabCursor
    {
        SlabCursor() = default;
        SlabCursor(const SlabCursor &) = delete;
        SlabCursor &operator=(const SlabCursor &) = delete;
        ~SlabCursor(); // gives up the current slab; the values read keep what they point into
        void *slab = nullptr;
        quint64 serial = 0; // the current slab's number, from 1 (0: none yet)
    };
    // Makes out (Undefined; it must stay in place until finishSlabArray) an Array of count (1 to
    // SlabArrayMax) Undefined elements in a slab block, and gives the elements to read in place;
    // the block's slab is then cursor.serial. openSlab: the slab number of the innermost slab array
    // still being read around out (0: none). Gives nullptr, leaving out as it is, when the array
    // must take a block of its own instead.
    static JsonValue *startSlabArray(SlabCursor &cursor, JsonValue &out, qsizetype count, quint64 openSlab);
    // Ends an array made by startSlabArray that got size elements (at most its count).
    static void finishSlabArray(JsonValue &array, qsizetype size);
    // The first size elements of an array made by startSlabArray, moved into a block of their own
    // with room to grow, for a text that holds more elements than its first pass counted; array
    // becomes Undefined, and the slots it leaves hold nothing. Elements that are blocks of the same
    // slab move into blocks of their own too, so that nothing in the new block points into it.
    static JsonArray takeSlabArray(JsonValue &array, qsizetype size);

    // Appends a finite Number's text.
    static void appendNumber(QString &out, const JsonValue &number)
    {
        char16_t buffer[JsonValue::InlineCapacity];
        out.append(number.numberView(buffer));
    }
};
