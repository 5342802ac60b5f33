#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <cstring>
#include <optional>
#include <utility>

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
// A value is small: booleans, null, numbers of up to 24 characters and strings of up to 12 UTF-16
// units live in the value itself; a longer string shares its QString, an array or object its
// elements.
class JsonValue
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
    using Array = QList<JsonValue>;

    JsonValue() noexcept : m_type(Type::Undefined) {} // Undefined (absent)
    JsonValue(std::nullptr_t) noexcept : m_type(Type::Null) {}
    JsonValue(bool b) noexcept : m_type(Type::Bool), m_bool(b) {}
    JsonValue(int n);
    JsonValue(qint64 n);
    JsonValue(double d); // a non-finite double makes a number that cannot be written
    JsonValue(const QString &s);
    JsonValue(QString &&s);
    JsonValue(const char *utf8); // a null pointer gives Null
    JsonValue(const Array &a);
    JsonValue(const JsonObject &o);
    JsonValue(Array &&a);
    JsonValue(JsonObject &&o);

    // A value moves as its bytes (it is relocatable, as QString is); a copy adds a reference to a
    // shared string, array or object.
    JsonValue(const JsonValue &other) noexcept
    {
        takeBytes(other);
        if (m_storage >= Storage::Text)
            addReference(other);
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

    bool toBool() const;                // the Bool itself; false for every other type
    QString toString() const;           // the String itself; "" for every other type
    QString numberText() const;         // the normalised decimal text of a Number; "" otherwise
    bool isFiniteNumber() const;        // false only for a number made from a non-finite double
    const Array &toArray() const;       // empty list unless Array
    const JsonObject &toObject() const; // empty object unless Object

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
    struct Shared; // an array's or object's elements with their reference count
    struct ArrayData;
    struct ObjectData;

    // Where the value keeps its contents.
    enum class Storage : quint8
    {
        None,     // Undefined, Null, Bool
        Digits,   // a Number's text in m_digits (Latin-1)
        Chars,    // a String of up to CharsCapacity UTF-16 units in m_chars
        Text,     // a longer String, or a Number's text too long for m_digits, in m_text
        Elements, // an Array or Object in m_shared
    };
    static constexpr qsizetype DigitsCapacity = 24;
    static constexpr qsizetype CharsCapacity = 12;

    // Sets a String or a Number from its (normalised) text.
    void setString(QStringView text);
    void setNumberText(const char *text, qsizetype size);
    QStringView stringView() const;                 // of a String
    QStringView numberView(char16_t *buffer) const; // buffer: DigitsCapacity units
    void takeBytes(const JsonValue &other) noexcept
    {
        std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(JsonValue));
    }
    void addReference(const JsonValue &other) noexcept; // after takeBytes of a Text or Elements value
    void release() noexcept;                            // of a Text or Elements value

    Type m_type;
    Storage m_storage = Storage::None;
    bool m_bool = false;
    bool m_finite = true;
    quint8 m_inlineSize = 0; // of m_digits or m_chars
    union {
        char m_digits[DigitsCapacity];
        char16_t m_chars[CharsCapacity];
        QString m_text;
        Shared *m_shared;
    };
};

Q_DECLARE_TYPEINFO(JsonValue, Q_RELOCATABLE_TYPE);

// An insertion-ordered JSON object. Inserting an existing key replaces its value in place
// (a duplicate key read from text: the last one wins).
class JsonObject
{
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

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
    qsizetype size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.isEmpty(); }

    QList<Member>::const_iterator begin() const { return m_members.cbegin(); }
    QList<Member>::const_iterator end() const { return m_members.cend(); }
    const QList<Member> &members() const { return m_members; }

    friend bool operator==(const JsonObject &a, const JsonObject &b);

private:
    friend struct JsonTextAccess;
    // Large objects keep a key index, so that a lookup or insert does not search every member.
    static constexpr qsizetype IndexThreshold = 64;
    qsizetype indexOf(QStringView key) const;
    void rebuildIndex();
    template <typename K, typename V> void insertMember(K &&key, V &&value);

    QList<Member> m_members;
    QHash<QString, qsizetype> m_index; // empty below IndexThreshold members
};

Q_DECLARE_METATYPE(JsonValue)
Q_DECLARE_METATYPE(JsonObject)
