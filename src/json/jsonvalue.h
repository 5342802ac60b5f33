#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>

class JsonArray;
class JsonObject;
struct JsonTextAccess;

// One JSON value as the service sends it and as the client writes it.
//
// Numbers keep their exact decimal text, normalised: plain decimal in its shortest form ("12.50" reads
// as "12.5", "1E2" as "100"), so that ids and amounts survive a round trip unchanged; a number whose
// plain form would be much longer than its digits and exponent ("1e1000") keeps the exponent form
// ("1e1000", "-1.5e-30"), so that a number never costs much more than the text it came from. A null
// value differs from an absent one: looking up a missing member gives an Undefined value, which is
// never written.
//
// A value is two words. Booleans, null, numbers of up to 24 characters (four bits a character),
// strings of up to 6 UTF-16 units and Latin-1 strings of up to 12 characters live in the value
// itself; a longer string shares its QString's characters, an array or object its one block of
// elements (see JsonArray and JsonObject).
class alignas(8) JsonValue
{
public:
    enum class Type : quint8
    {
        Undefined,
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    using Array = JsonArray;

    JsonValue() noexcept : m_type(Type::Undefined) {} // Undefined (absent)
    JsonValue(std::nullptr_t) noexcept : m_type(Type::Null) {}
    JsonValue(bool b) noexcept : m_type(Type::Bool), m_flag(b) {}
    JsonValue(int n);
    JsonValue(qint64 n);
    JsonValue(double d); // a non-finite double makes a number that cannot be written
    JsonValue(const QString &s);
    JsonValue(QString &&s);
    JsonValue(const char *utf8); // a null pointer gives Null
    JsonValue(const JsonArray &a);
    JsonValue(const JsonObject &o);
    JsonValue(JsonArray &&a);
    JsonValue(JsonObject &&o);

    // A value moves as its bytes (it is relocatable, as QString is); a copy adds a reference to a
    // shared string, array or object.
    JsonValue(const JsonValue &other) noexcept
    {
        takeBytes(other);
        if (m_storage >= Storage::Text)
            addReference();
    }
    JsonValue(JsonValue &&other) noexcept
    {
        takeBytes(other);
        other.m_storage = Storage::None;
        other.m_type = Type::Undefined;
    }
    JsonValue &operator=(const JsonValue &other) noexcept
    {
        JsonValue copy(other);
        return *this = std::move(copy);
    }
    JsonValue &operator=(JsonValue &&other) noexcept
    {
        if (this != &other) {
            if (m_storage >= Storage::Text)
                release();
            takeBytes(other);
            other.m_storage = Storage::None;
            other.m_type = Type::Undefined;
        }
        return *this;
    }
    ~JsonValue()
    {
        if (m_storage >= Storage::Text)
            release();
    }

    // A number from decimal text. Gives Undefined when the text is not a JSON number, or when its
    // value written as d.ddd times ten to the N has N beyond +-1000 (whatever exponent the text
    // writes), so that every number kept can be written and read back.
    static JsonValue fromNumberText(const QString &text);
    static JsonValue fromNumberText(QStringView text);

    Type type() const { return m_type; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }
    // Absent or null: both leave a record field empty.
    bool isEmptyValue() const { return m_type == Type::Undefined || m_type == Type::Null; }

    bool toBool() const;        // the Bool itself; false for every other type
    QString toString() const;   // the String itself; "" for every other type
    QString numberText() const; // the normalised decimal text of a Number; "" otherwise
    bool isFiniteNumber() const; // false only for a number made from a non-finite double
    // The elements or members, shared with this value (no copy); empty unless Array or Object.
    JsonArray toArray() const;
    JsonObject toObject() const;

    // The text form used for display, comparisons and re-sending as text: a string as it is, a number
    // by its decimal text, a boolean as "1"/"0", everything else "".
    QString text() const;

    // The boolean reading of the service: true for true, a non-zero number, or a text whose first
    // character after blanks, signs and zeros is one of YyTt1-9.
    bool boolReading() const;
    // The integer reading: a number's integer part, a text's leading digits after blanks and an
    // optional sign, 0 otherwise; saturates at the 64-bit limits.
    qint64 intReading() const;

    // Member / element access; Undefined when absent or of another type.
    JsonValue operator[](QStringView key) const;
    JsonValue operator[](const QString &key) const { return (*this)[QStringView(key)]; }
    JsonValue operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
    JsonValue at(qsizetype index) const;

    // A QVariant for QML: strings and numbers as QString (their text form), bools as bool,
    // arrays as QVariantList, objects as QVariantMap, null and absent as an invalid QVariant.
    QVariant toVariant() const;

    friend bool operator==(const JsonValue &a, const JsonValue &b);
    friend bool operator!=(const JsonValue &a, const JsonValue &b) { return !(a == b); }

private:
    friend struct JsonTextAccess;
    friend class JsonArray;
    friend class JsonObject;

    // Where the value keeps its contents.
    enum class Storage : quint8
    {
        None,     // Undefined, Null, Bool
        Digits,   // a Number's text, four bits a character, in m_inline
        Latin1,   // a String of up to Latin1Capacity Latin-1 characters in m_inline
        Chars,    // a String of up to CharsCapacity UTF-16 units in m_inline
        Text,     // a longer String, or a Number's text too long for Digits: a QString's characters
        Elements, // an Array's or Object's block (none when empty)
    };
    static constexpr qsizetype DigitsCapacity = 24;
    static constexpr qsizetype Latin1Capacity = 12;
    static constexpr qsizetype CharsCapacity = 6;
    // A buffer of this many UTF-16 units holds any value kept inline, widened.
    static constexpr qsizetype InlineCapacity = 24;

    // Sets a String or a Number from its (normalised) text.
    void setString(QStringView text);
    void setString(QString &&text);
    void setLatin1String(const char *text, qsizetype size);
    void setNumberText(const char *text, qsizetype size);
    void setText(QString &&text); // Storage::Text, sharing the characters when it can
    static JsonValue fromLatin1NumberText(const char *text, qsizetype size);
    // A String's characters; an inline one is widened into buffer (InlineCapacity units).
    QStringView stringView(char16_t *buffer) const;
    QStringView numberView(char16_t *buffer) const; // buffer: InlineCapacity units
    QString textString() const;                     // of a Text value

    void takeBytes(const JsonValue &other) noexcept
    {
        std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(JsonValue));
    }
    void addReference() noexcept; // after takeBytes of a Text or Elements value
    void release() noexcept;      // of a Text or Elements value
    void *pointer() const noexcept
    {
        void *p;
        std::memcpy(&p, m_heap.pointer, sizeof p);
        return p;
    }
    void setPointer(void *p) noexcept { std::memcpy(m_heap.pointer, &p, sizeof p); }

    Type m_type;
    Storage m_storage = Storage::None;
    quint8 m_inlineSize = 0; // of Digits, Latin1 or Chars
    quint8 m_flag = 0;       // a Bool's value; a Number's "not finite"
    struct Heap
    {
        quint32 size;             // of Text: its UTF-16 units
        unsigned char pointer[8]; // Text: the QString's data header; Elements: the block
    };
    union {
        unsigned char m_inline[12];
        char16_t m_chars[CharsCapacity];
        Heap m_heap;
    };
};

Q_DECLARE_TYPEINFO(JsonValue, Q_RELOCATABLE_TYPE);

// A JSON array: its elements in one block, with a reference count, shared by copies until one of
// them changes it. An array read from text takes exactly its elements' room; one built by append
// grows as a list does and gives its spare room back when it becomes a JsonValue.
class JsonArray
{
public:
    using value_type = JsonValue;
    using const_iterator = const JsonValue *;
    using iterator = const JsonValue *;

    JsonArray() noexcept = default;
    JsonArray(std::initializer_list<JsonValue> elements);
    JsonArray(const JsonArray &other) noexcept;
    JsonArray(JsonArray &&other) noexcept : d(std::exchange(other.d, nullptr)), m_capacity(std::exchange(other.m_capacity, 0)) {}
    JsonArray &operator=(const JsonArray &other) noexcept
    {
        JsonArray copy(other);
        return *this = std::move(copy);
    }
    JsonArray &operator=(JsonArray &&other) noexcept
    {
        JsonArray gone(std::move(*this));
        d = std::exchange(other.d, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        return *this;
    }
    ~JsonArray();

    qsizetype size() const { return d ? qsizetype(d->size) : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    const JsonValue &at(qsizetype i) const { return d->elements()[i]; }
    const JsonValue &operator[](qsizetype i) const { return at(i); }
    const JsonValue &first() const { return at(0); }
    const JsonValue &last() const { return at(size() - 1); }
    const JsonValue *begin() const { return d ? d->elements() : nullptr; }
    const JsonValue *end() const { return d ? d->elements() + d->size : nullptr; }
    const JsonValue *cbegin() const { return begin(); }
    const JsonValue *cend() const { return end(); }

    void reserve(qsizetype capacity);
    void append(const JsonValue &value) { emplace_back(value); }
    void append(JsonValue &&value) { emplace_back(std::move(value)); }
    void push_back(const JsonValue &value) { emplace_back(value); }
    void push_back(JsonValue &&value) { emplace_back(std::move(value)); }
    JsonValue &emplace_back(JsonValue value = JsonValue());
    void replace(qsizetype i, JsonValue value);
    void removeAt(qsizetype i);

    friend bool operator==(const JsonArray &a, const JsonArray &b);
    friend bool operator!=(const JsonArray &a, const JsonArray &b) { return !(a == b); }

private:
    friend class JsonValue;
    friend struct JsonTextAccess;
    struct Data
    {
        QAtomicInt ref;
        quint32 size;
        JsonValue *elements() { return reinterpret_cast<JsonValue *>(this + 1); }
        const JsonValue *elements() const { return reinterpret_cast<const JsonValue *>(this + 1); }
    };
    static_assert(sizeof(Data) == 8);
    static Data *allocate(qsizetype capacity);
    static Data *resize(Data *d, qsizetype capacity); // moves the elements' bytes
    static void release(Data *d) noexcept;
    void detach(qsizetype capacity); // this handle alone owns a block of at least capacity

    Data *d = nullptr;
    qsizetype m_capacity = 0; // the block's room, known to the handle that made it (else its size)
};

Q_DECLARE_TYPEINFO(JsonArray, Q_RELOCATABLE_TYPE);

// An insertion-ordered JSON object: its members in one block, with a reference count, shared by
// copies until one of them changes it. Inserting an existing key replaces its value in place
// (a duplicate key read from text: the last one wins).
class JsonObject
{
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() noexcept = default;
    JsonObject(std::initializer_list<Member> members);
    JsonObject(const JsonObject &other) noexcept;
    JsonObject(JsonObject &&other) noexcept : d(std::exchange(other.d, nullptr)), m_capacity(std::exchange(other.m_capacity, 0)) {}
    JsonObject &operator=(const JsonObject &other) noexcept
    {
        JsonObject copy(other);
        return *this = std::move(copy);
    }
    JsonObject &operator=(JsonObject &&other) noexcept
    {
        JsonObject gone(std::move(*this));
        d = std::exchange(other.d, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        return *this;
    }
    ~JsonObject();

    void insert(const QString &key, const JsonValue &value);
    void insert(QString &&key, JsonValue &&value);
    bool remove(const QString &key);
    bool contains(QStringView key) const { return indexOf(key) >= 0; }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    JsonValue value(QStringView key) const; // Undefined when absent
    JsonValue value(const QString &key) const { return value(QStringView(key)); }
    JsonValue operator[](QStringView key) const { return value(key); }
    JsonValue operator[](const QString &key) const { return value(QStringView(key)); }
    QStringList keys() const;
    qsizetype size() const { return d ? qsizetype(d->size) : 0; }
    bool isEmpty() const { return size() == 0; }

    const Member *begin() const { return d ? d->members() : nullptr; }
    const Member *end() const { return d ? d->members() + d->size : nullptr; }
    std::span<const Member> members() const { return {begin(), std::size_t(size())}; }

    friend bool operator==(const JsonObject &a, const JsonObject &b);
    friend bool operator!=(const JsonObject &a, const JsonObject &b) { return !(a == b); }

private:
    friend class JsonValue;
    friend struct JsonTextAccess;
    struct Index; // a large object's key index (see jsonvalue.cpp)
    struct Data
    {
        QAtomicInt ref;
        quint32 size;
        Index *index = nullptr; // none below IndexThreshold members
        Member *members() { return reinterpret_cast<Member *>(this + 1); }
        const Member *members() const { return reinterpret_cast<const Member *>(this + 1); }
    };
    static_assert(sizeof(Data) == 16);
    // Large objects keep a key index, so that a lookup or insert does not search every member.
    static constexpr qsizetype IndexThreshold = 64;
    static Data *allocate(qsizetype capacity);
    static Data *resize(Data *d, qsizetype capacity); // moves the members' bytes
    static void release(Data *d) noexcept;
    static qsizetype indexOf(const Data *d, QStringView key);
    static void rebuildIndex(Data *d); // of distinct keys
    // Keeps the first member of each key, with the value of its last one, drops the others, and
    // indexes a large object.
    static void keepDistinct(Data *d);
    qsizetype indexOf(QStringView key) const { return indexOf(d, key); }
    void detach(qsizetype capacity);
    template <typename K, typename V> void insertMember(K &&key, V &&value);

    Data *d = nullptr;
    qsizetype m_capacity = 0; // the block's room, known to the handle that made it (else its size)
};

Q_DECLARE_TYPEINFO(JsonObject, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(JsonValue)
Q_DECLARE_METATYPE(JsonObject)
