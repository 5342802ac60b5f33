#include "jsonvalue.h"

#include <QVarLengthArray>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(sizeof(JsonValue) == 32, "a JsonValue is four words");

struct JsonValue::Shared
{
    QAtomicInt ref = 1;
};

struct JsonValue::ArrayData : Shared
{
    explicit ArrayData(Array a) : elements(std::move(a)) {}
    Array elements;
};

struct JsonValue::ObjectData : Shared
{
    explicit ObjectData(JsonObject o) : object(std::move(o)) {}
    JsonObject object;
};

namespace {

// A number whose value, written as d.ddd times ten to the N, has N beyond this bound is refused. The
// bound holds for the value, not for the exponent as written ("0.1e1001" is 1e1000, "100e999" is
// 1e1001), so that whatever is read is written with an exponent within it and reads back.
constexpr qint64 MaxExponent = 1000;
// Written exponents are read up to this size; a larger one cannot bring a value of any text length
// back within the bound.
constexpr qint64 ExponentReadLimit = qint64(1) << 53;
// A number keeps its plain decimal form while that is at most this many characters longer than its
// exponent form; beyond, it keeps the exponent form. So its text stays about as long as its digits.
constexpr qint64 PlainSlack = 20;

template <typename Char> bool isDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

qint64 decimalDigits(quint64 v)
{
    qint64 n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Adds one decimal digit to a magnitude that saturates at the unsigned 64-bit limit.
void addDigit(quint64 &magnitude, int digit, bool &overflow)
{
    if (overflow)
        return;
    if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / 10) {
        overflow = true;
        return;
    }
    magnitude = magnitude * 10 + quint64(digit);
}

// A signed value from a magnitude, saturating at the 64-bit limits.
qint64 saturate(quint64 magnitude, bool overflow, bool negative)
{
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (overflow || magnitude > maxPositive)
            return std::numeric_limits<qint64>::min();
        return -qint64(magnitude);
    }
    if (overflow || magnitude > maxPositive)
        return std::numeric_limits<qint64>::max();
    return qint64(magnitude);
}

const JsonValue::Array &emptyArray()
{
    static const JsonValue::Array empty;
    return empty;
}

const JsonObject &emptyObject()
{
    static const JsonObject empty;
    return empty;
}

using NumberBuffer = QVarLengthArray<char, 64>;

// Normalises the text of a JSON number into `out` (Latin-1): the shortest plain decimal form, or the
// exponent form d.ddde[-]N when the plain form would be more than PlainSlack characters longer.
// False when the text is not a JSON number or the value's exponent N lies outside +-MaxExponent.
template <typename Char> bool normaliseNumber(const Char *text, qsizetype n, NumberBuffer &out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < n && text[i] == Char('-')) {
        negative = true;
        ++i;
    }
    const qsizetype intStart = i;
    if (i >= n || !isDigit(text[i]))
        return false;
    if (text[i] == Char('0')) {
        ++i;
    } else {
        while (i < n && isDigit(text[i]))
            ++i;
    }
    const qsizetype intEnd = i;
    qsizetype fracStart = i, fracEnd = i;
    if (i < n && text[i] == Char('.')) {
        ++i;
        fracStart = i;
        while (i < n && isDigit(text[i]))
            ++i;
        fracEnd = i;
        if (fracEnd == fracStart)
            return false;
    }
    qint64 exponent = 0;
    bool hasExponent = false;
    if (i < n && (text[i] == Char('e') || text[i] == Char('E'))) {
        hasExponent = true;
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == Char('+') || text[i] == Char('-'))) {
            expNegative = text[i] == Char('-');
            ++i;
        }
        const qsizetype expStart = i;
        while (i < n && isDigit(text[i])) {
            // Leading zeros are allowed; stop growing once past any use.
            if (exponent <= ExponentReadLimit)
                exponent = exponent * 10 + (text[i] - Char('0'));
            ++i;
        }
        if (i == expStart)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;

    // Fast path: a plain number already in normal form. Any exponent form takes at least three
    // characters, so a text this short keeps its plain form (and its value is far within the bound).
    if (!hasExponent && n <= PlainSlack + 3) {
        const bool zeroInt = intEnd - intStart == 1 && text[intStart] == Char('0');
        const bool hasFrac = fracEnd > fracStart;
        if (!(negative && zeroInt) && (!hasFrac || text[fracEnd - 1] != Char('0'))) {
            out.resize(n);
            for (qsizetype k = 0; k < n; ++k)
                out[k] = char(text[k]);
            return true;
        }
    }

    // General case: the significant digits (integer and fraction digits, in a row, without leading
    // and trailing zeros) and the position of the decimal point among them.
    const qsizetype intCount = intEnd - intStart;
    const qsizetype total = intCount + (fracEnd - fracStart);
    const auto digit = [&](qsizetype k) {
        return char(k < intCount ? text[intStart + k] : text[fracStart + k - intCount]);
    };
    qsizetype lead = 0;
    while (lead < total && digit(lead) == '0')
        ++lead;
    out.clear();
    if (lead == total) {
        out.append('0'); // zero, whatever its exponent
        return true;
    }
    if (exponent > ExponentReadLimit || exponent < -ExponentReadLimit)
        return false;
    qsizetype trail = total;
    while (digit(trail - 1) == '0')
        --trail;
    const qint64 count = trail - lead;
    const qint64 point = qint64(intCount) + exponent - lead; // digits before the decimal point
    const qint64 plainLength = point <= 0 ? 2 - point + count : (point >= count ? point : count + 1);
    const qint64 shownExponent = point - 1;
    if (shownExponent > MaxExponent || shownExponent < -MaxExponent)
        return false;
    const qint64 exponentLength = count + (count > 1 ? 1 : 0) + 1 + (shownExponent < 0 ? 1 : 0) +
                                  decimalDigits(quint64(shownExponent < 0 ? -shownExponent : shownExponent));

    if (negative)
        out.append('-');
    const auto appendDigits = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            out.append(digit(lead + k));
    };
    if (plainLength <= exponentLength + PlainSlack) {
        if (point <= 0) {
            out.append("0.", 2);
            for (qint64 k = 0; k < -point; ++k)
                out.append('0');
            appendDigits(0, count);
        } else if (point >= count) {
            appendDigits(0, count);
            for (qint64 k = count; k < point; ++k)
                out.append('0');
        } else {
            appendDigits(0, point);
            out.append('.');
            appendDigits(point, count);
        }
    } else {
        appendDigits(0, 1);
        if (count > 1) {
            out.append('.');
            appendDigits(1, count);
        }
        out.append('e');
        char buffer[24];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, shownExponent);
        out.append(buffer, written.ptr - buffer);
    }
    return true;
}

} // namespace

// ---- JsonValue: construction and storage --------------------------------------------------------

JsonValue::JsonValue(int n) : JsonValue(qint64(n)) {}

JsonValue::JsonValue(qint64 n)
{
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, n);
    setNumberText(buffer, written.ptr - buffer);
}

JsonValue::JsonValue(double d)
{
    if (!std::isfinite(d)) {
        const char *text = std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
        setNumberText(text, qsizetype(std::strlen(text)));
        m_finite = false;
        return;
    }
    // The shortest text that reads back as the same double, then normalised.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, d);
    NumberBuffer normalised;
    normaliseNumber(buffer, written.ptr - buffer, normalised);
    setNumberText(normalised.constData(), normalised.size());
}

JsonValue::JsonValue(const QString &s) : m_type(Type::String)
{
    if (s.size() <= CharsCapacity) {
        setString(s);
    } else {
        m_storage = Storage::Text;
        new (&m_text) QString(s);
    }
}

JsonValue::JsonValue(QString &&s) : m_type(Type::String)
{
    if (s.size() <= CharsCapacity) {
        setString(s);
    } else {
        m_storage = Storage::Text;
        new (&m_text) QString(std::move(s));
    }
}

JsonValue::JsonValue(const char *utf8) : JsonValue(nullptr)
{
    if (utf8)
        *this = JsonValue(QString::fromUtf8(utf8));
}

JsonValue::JsonValue(const Array &a) : JsonValue(Array(a)) {}

JsonValue::JsonValue(Array &&a) : m_type(Type::Array), m_storage(Storage::Elements)
{
    m_shared = new ArrayData(std::move(a));
}

JsonValue::JsonValue(const JsonObject &o) : JsonValue(JsonObject(o)) {}

JsonValue::JsonValue(JsonObject &&o) : m_type(Type::Object), m_storage(Storage::Elements)
{
    m_shared = new ObjectData(std::move(o));
}

void JsonValue::addReference(const JsonValue &other) noexcept
{
    if (m_storage == Storage::Text)
        new (&m_text) QString(other.m_text);
    else
        m_shared->ref.ref();
}

void JsonValue::release() noexcept
{
    if (m_storage == Storage::Text) {
        m_text.~QString();
    } else if (!m_shared->ref.deref()) {
        if (m_type == Type::Array)
            delete static_cast<ArrayData *>(m_shared);
        else
            delete static_cast<ObjectData *>(m_shared);
    }
    m_storage = Storage::None;
}

void JsonValue::setString(QStringView text)
{
    m_type = Type::String;
    if (text.size() <= CharsCapacity) {
        m_storage = Storage::Chars;
        m_inlineSize = quint8(text.size());
        std::copy_n(text.utf16(), text.size(), m_chars);
    } else {
        m_storage = Storage::Text;
        new (&m_text) QString(text.toString());
    }
}

QStringView JsonValue::stringView() const
{
    if (m_storage == Storage::Chars)
        return QStringView(m_chars, m_inlineSize);
    return m_text;
}

void JsonValue::setNumberText(const char *text, qsizetype size)
{
    m_type = Type::Number;
    if (size <= DigitsCapacity) {
        m_storage = Storage::Digits;
        m_inlineSize = quint8(size);
        std::memcpy(m_digits, text, size_t(size));
    } else {
        m_storage = Storage::Text;
        new (&m_text) QString(QString::fromLatin1(text, size));
    }
}

QStringView JsonValue::numberView(char16_t *buffer) const
{
    if (m_storage == Storage::Text)
        return m_text;
    for (int k = 0; k < m_inlineSize; ++k)
        buffer[k] = char16_t(uchar(m_digits[k]));
    return QStringView(buffer, m_inlineSize);
}

JsonValue JsonValue::fromNumberText(const QString &text)
{
    return fromNumberText(QStringView(text));
}

JsonValue JsonValue::fromNumberText(QStringView text)
{
    JsonValue v;
    NumberBuffer normalised;
    if (normaliseNumber(text.utf16(), text.size(), normalised))
        v.setNumberText(normalised.constData(), normalised.size());
    return v;
}

// ---- JsonValue: readings -------------------------------------------------------------------------

bool JsonValue::toBool() const
{
    return m_type == Type::Bool && m_bool;
}

QString JsonValue::toString() const
{
    if (m_type != Type::String)
        return QString();
    return m_storage == Storage::Text ? m_text : stringView().toString();
}

QString JsonValue::numberText() const
{
    if (m_type != Type::Number || !m_finite)
        return QString();
    if (m_storage == Storage::Text)
        return m_text;
    return QString::fromLatin1(m_digits, m_inlineSize);
}

bool JsonValue::isFiniteNumber() const
{
    return m_type == Type::Number && m_finite;
}

const JsonValue::Array &JsonValue::toArray() const
{
    return m_type == Type::Array ? static_cast<const ArrayData *>(m_shared)->elements : emptyArray();
}

const JsonObject &JsonValue::toObject() const
{
    return m_type == Type::Object ? static_cast<const ObjectData *>(m_shared)->object : emptyObject();
}

QString JsonValue::text() const
{
    switch (m_type) {
    case Type::String:
        return toString();
    case Type::Number:
        return numberText();
    case Type::Bool:
        return m_bool ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

bool JsonValue::boolReading() const
{
    switch (m_type) {
    case Type::Bool:
        return m_bool;
    case Type::Number: {
        char16_t buffer[DigitsCapacity];
        const QStringView number = numberView(buffer);
        if (!m_finite)
            return number != u"nan";
        return number != u"0";
    }
    case Type::String: {
        const QStringView t = stringView();
        qsizetype i = 0;
        const qsizetype n = t.size();
        while (i < n && t[i].isSpace())
            ++i;
        while (i < n && (t[i] == u'+' || t[i] == u'-' || t[i] == u'0'))
            ++i;
        if (i >= n)
            return false;
        const char16_t c = t[i].unicode();
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    default:
        return false;
    }
}

qint64 JsonValue::intReading() const
{
    char16_t buffer[DigitsCapacity];
    QStringView t;
    qsizetype i = 0;
    bool negative = false;
    if (m_type == Type::Number) {
        t = numberView(buffer);
        if (!m_finite) {
            if (t == u"inf")
                return std::numeric_limits<qint64>::max();
            if (t == u"-inf")
                return std::numeric_limits<qint64>::min();
            return 0;
        }
        if (t.startsWith(u'-')) {
            negative = true;
            ++i;
        }
        const qsizetype e = t.indexOf(u'e');
        if (e >= 0) {
            // d.ddde[-]N: the integer part is the first N + 1 digits of the mantissa, zeros beyond it.
            const QStringView exponentText = t.mid(e + 1);
            if (exponentText.startsWith(u'-'))
                return 0;
            const qint64 shown = exponentText.toLongLong();
            QString mantissa = t.mid(i, e - i).toString();
            mantissa.remove(u'.');
            quint64 magnitude = 0;
            bool overflow = false;
            for (qint64 k = 0; k <= shown && !overflow; ++k)
                addDigit(magnitude, k < mantissa.size() ? mantissa[k].unicode() - u'0' : 0, overflow);
            return saturate(magnitude, overflow, negative);
        }
    } else if (m_type == Type::String) {
        t = stringView();
        const qsizetype n = t.size();
        while (i < n && t[i].isSpace())
            ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            negative = t[i] == u'-';
            ++i;
        }
    } else {
        return 0;
    }
    quint64 magnitude = 0;
    bool overflow = false;
    for (const qsizetype n = t.size(); i < n && isDigit(t[i].unicode()); ++i)
        addDigit(magnitude, t[i].unicode() - u'0', overflow);
    return saturate(magnitude, overflow, negative);
}

JsonValue JsonValue::operator[](QStringView key) const
{
    return m_type == Type::Object ? toObject().value(key) : JsonValue();
}

JsonValue JsonValue::at(qsizetype index) const
{
    const Array &elements = toArray();
    if (index < 0 || index >= elements.size())
        return JsonValue();
    return elements.at(index);
}

QVariant JsonValue::toVariant() const
{
    switch (m_type) {
    case Type::Bool:
        return QVariant(m_bool);
    case Type::Number:
        return QVariant(numberText());
    case Type::String:
        return QVariant(toString());
    case Type::Array: {
        QVariantList list;
        list.reserve(toArray().size());
        for (const JsonValue &v : toArray())
            list.append(v.toVariant());
        return list;
    }
    case Type::Object: {
        QVariantMap map;
        for (const auto &[key, v] : toObject())
            map.insert(key, v.toVariant());
        return map;
    }
    default:
        return QVariant();
    }
}

bool operator==(const JsonValue &a, const JsonValue &b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case JsonValue::Type::Undefined:
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return a.m_bool == b.m_bool;
    case JsonValue::Type::Number: {
        // Normalised texts: equal values have equal texts, kept the same way.
        char16_t bufferA[JsonValue::DigitsCapacity];
        char16_t bufferB[JsonValue::DigitsCapacity];
        return a.m_finite == b.m_finite && a.numberView(bufferA) == b.numberView(bufferB);
    }
    case JsonValue::Type::String:
        return a.stringView() == b.stringView();
    case JsonValue::Type::Array:
        return a.toArray() == b.toArray();
    case JsonValue::Type::Object:
        return a.toObject() == b.toObject();
    }
    return false;
}

// ---- JsonObject ----------------------------------------------------------------------------------

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    for (const Member &m : members)
        insert(m.first, m.second);
}

qsizetype JsonObject::indexOf(QStringView key) const
{
    if (!m_index.isEmpty()) {
        // A key over the caller's characters, without a copy.
        return m_index.value(QString::fromRawData(key.data(), key.size()), -1);
    }
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (m_members[i].first == key)
            return i;
    }
    return -1;
}

void JsonObject::rebuildIndex()
{
    m_index.clear();
    if (m_members.size() < IndexThreshold)
        return;
    m_index.reserve(m_members.size());
    for (qsizetype i = 0; i < m_members.size(); ++i)
        m_index.insert(m_members[i].first, i);
}

template <typename K, typename V> void JsonObject::insertMember(K &&key, V &&value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        m_members[i].second = std::forward<V>(value);
        return;
    }
    if (!m_index.isEmpty())
        m_index.insert(key, m_members.size());
    m_members.emplace_back(std::forward<K>(key), std::forward<V>(value));
    if (m_index.isEmpty() && m_members.size() == IndexThreshold)
        rebuildIndex();
}

void JsonObject::insert(const QString &key, const JsonValue &value)
{
    insertMember(key, value);
}

void JsonObject::insert(QString &&key, JsonValue &&value)
{
    insertMember(std::move(key), std::move(value));
}

bool JsonObject::remove(const QString &key)
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        return false;
    m_members.removeAt(i);
    if (!m_index.isEmpty())
        rebuildIndex();
    return true;
}

JsonValue JsonObject::value(QStringView key) const
{
    const qsizetype i = indexOf(key);
    return i >= 0 ? m_members[i].second : JsonValue();
}

QStringList JsonObject::keys() const
{
    QStringList result;
    result.reserve(m_members.size());
    for (const Member &m : m_members)
        result.append(m.first);
    return result;
}

bool operator==(const JsonObject &a, const JsonObject &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &[key, v] : a) {
        const qsizetype i = b.indexOf(key);
        if (i < 0 || !(b.m_members[i].second == v))
            return false;
    }
    return true;
}
