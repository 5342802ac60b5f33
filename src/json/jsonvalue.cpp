#include "jsonvalue.h"

#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Exponents beyond this bound are refused, so that the plain decimal text of a number stays about
// as long as the text it was read from.
constexpr qint64 MaxExponent = 1000;

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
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

// Normalises the text of a JSON number to its shortest plain decimal form. Returns a null QString
// when the text is not a JSON number or its exponent lies outside +-MaxExponent.
QString normaliseNumber(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && text[i] == u'-') {
        negative = true;
        ++i;
    }
    const qsizetype intStart = i;
    if (i >= n || !isDigit(text[i]))
        return {};
    if (text[i] == u'0') {
        ++i;
    } else {
        while (i < n && isDigit(text[i]))
            ++i;
    }
    const qsizetype intEnd = i;
    qsizetype fracStart = i, fracEnd = i;
    if (i < n && text[i] == u'.') {
        ++i;
        fracStart = i;
        while (i < n && isDigit(text[i]))
            ++i;
        fracEnd = i;
        if (fracEnd == fracStart)
            return {};
    }
    qint64 exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        const qsizetype expStart = i;
        while (i < n && isDigit(text[i])) {
            // Leading zeros are allowed; stop growing once the bound is passed.
            if (exponent <= MaxExponent)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        if (i == expStart || exponent > MaxExponent)
            return {};
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return {};

    // Fast path: an integer or a plain decimal that is already in normal form.
    if (exponent == 0) {
        const bool zeroInt = intEnd - intStart == 1 && text[intStart] == u'0';
        const bool hasFrac = fracEnd > fracStart;
        if (!hasFrac && !(negative && zeroInt))
            return text.toString();
        if (hasFrac && text[fracEnd - 1] != u'0' && !(negative && zeroInt))
            return text.toString();
    }

    // General case: all significant digits with the position of the decimal point among them.
    QString digits;
    digits.reserve((intEnd - intStart) + (fracEnd - fracStart));
    digits.append(text.mid(intStart, intEnd - intStart));
    digits.append(text.mid(fracStart, fracEnd - fracStart));
    qint64 point = (intEnd - intStart) + exponent;
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    if (lead == digits.size())
        return QStringLiteral("0");
    qsizetype trail = digits.size();
    while (digits[trail - 1] == u'0')
        --trail;
    point -= lead;
    const QStringView significant = QStringView(digits).mid(lead, trail - lead);
    const qint64 count = significant.size();

    QString out;
    if (negative)
        out += u'-';
    if (point <= 0) {
        out += u"0.";
        out += QString(qsizetype(-point), u'0');
        out += significant;
    } else if (point >= count) {
        out += significant;
        out += QString(qsizetype(point - count), u'0');
    } else {
        out += significant.left(qsizetype(point));
        out += u'.';
        out += significant.mid(qsizetype(point));
    }
    return out;
}

} // namespace

JsonValue::JsonValue() = default;

JsonValue::JsonValue(std::nullptr_t) : m_type(Type::Null) {}

JsonValue::JsonValue(bool b) : m_type(Type::Bool), m_bool(b) {}

JsonValue::JsonValue(int n) : m_type(Type::Number), m_text(QString::number(n)) {}

JsonValue::JsonValue(qint64 n) : m_type(Type::Number), m_text(QString::number(n)) {}

JsonValue::JsonValue(double d) : m_type(Type::Number)
{
    if (!std::isfinite(d)) {
        m_finite = false;
        m_text =
            std::isnan(d) ? QStringLiteral("nan") : (d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        return;
    }
    // The shortest text that reads back as the same double, then in plain decimal form.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    m_text = normaliseNumber(QString::fromLatin1(buffer, result.ptr - buffer));
}

JsonValue::JsonValue(const QString &s) : m_type(Type::String), m_text(s) {}

JsonValue::JsonValue(const char *utf8)
{
    if (utf8) {
        m_type = Type::String;
        m_text = QString::fromUtf8(utf8);
    } else {
        m_type = Type::Null;
    }
}

JsonValue::JsonValue(const Array &a) : m_type(Type::Array), m_array(std::make_shared<const Array>(a)) {}

JsonValue::JsonValue(const JsonObject &o)
    : m_type(Type::Object), m_object(std::make_shared<const JsonObject>(o))
{
}

JsonValue::JsonValue(Array &&a) : m_type(Type::Array), m_array(std::make_shared<const Array>(std::move(a))) {}

JsonValue::JsonValue(JsonObject &&o)
    : m_type(Type::Object), m_object(std::make_shared<const JsonObject>(std::move(o)))
{
}

JsonValue JsonValue::fromNumberText(const QString &text)
{
    return fromNumberText(QStringView(text));
}

JsonValue JsonValue::fromNumberText(QStringView text)
{
    JsonValue v;
    QString normalised = normaliseNumber(text);
    if (normalised.isNull())
        return v;
    v.m_type = Type::Number;
    v.m_text = std::move(normalised);
    return v;
}

bool JsonValue::toBool() const
{
    return m_type == Type::Bool && m_bool;
}

QString JsonValue::toString() const
{
    return m_type == Type::String ? m_text : QString();
}

QString JsonValue::numberText() const
{
    return m_type == Type::Number && m_finite ? m_text : QString();
}

bool JsonValue::isFiniteNumber() const
{
    return m_type == Type::Number && m_finite;
}

const JsonValue::Array &JsonValue::toArray() const
{
    return m_type == Type::Array && m_array ? *m_array : emptyArray();
}

const JsonObject &JsonValue::toObject() const
{
    return m_type == Type::Object && m_object ? *m_object : emptyObject();
}

QString JsonValue::text() const
{
    switch (m_type) {
    case Type::String:
        return m_text;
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
    case Type::Number:
        if (!m_finite)
            return m_text != u"nan";
        return m_text != u"0";
    case Type::String: {
        qsizetype i = 0;
        const qsizetype n = m_text.size();
        while (i < n && m_text[i].isSpace())
            ++i;
        while (i < n && (m_text[i] == u'+' || m_text[i] == u'-' || m_text[i] == u'0'))
            ++i;
        if (i >= n)
            return false;
        const char16_t c = m_text[i].unicode();
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    default:
        return false;
    }
}

qint64 JsonValue::intReading() const
{
    qsizetype i = 0;
    const qsizetype n = m_text.size();
    bool negative = false;
    if (m_type == Type::Number) {
        if (!m_finite) {
            if (m_text == u"inf")
                return std::numeric_limits<qint64>::max();
            if (m_text == u"-inf")
                return std::numeric_limits<qint64>::min();
            return 0;
        }
        if (i < n && m_text[i] == u'-') {
            negative = true;
            ++i;
        }
    } else if (m_type == Type::String) {
        while (i < n && m_text[i].isSpace())
            ++i;
        if (i < n && (m_text[i] == u'+' || m_text[i] == u'-')) {
            negative = m_text[i] == u'-';
            ++i;
        }
    } else {
        return 0;
    }
    quint64 magnitude = 0;
    bool overflow = false;
    while (i < n && isDigit(m_text[i])) {
        addDigit(magnitude, m_text[i].unicode() - u'0', overflow);
        ++i;
    }
    return saturate(magnitude, overflow, negative);
}

JsonValue JsonValue::operator[](const QString &key) const
{
    return m_type == Type::Object && m_object ? m_object->value(key) : JsonValue();
}

JsonValue JsonValue::at(qsizetype index) const
{
    if (m_type != Type::Array || !m_array || index < 0 || index >= m_array->size())
        return JsonValue();
    return m_array->at(index);
}

QVariant JsonValue::toVariant() const
{
    switch (m_type) {
    case Type::Bool:
        return QVariant(m_bool);
    case Type::Number:
        return QVariant(numberText());
    case Type::String:
        return QVariant(m_text);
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
    case JsonValue::Type::Number:
        return a.m_finite == b.m_finite && a.m_text == b.m_text;
    case JsonValue::Type::String:
        return a.m_text == b.m_text;
    case JsonValue::Type::Array:
        return a.toArray() == b.toArray();
    case JsonValue::Type::Object:
        return a.toObject() == b.toObject();
    }
    return false;
}

// JsonObject

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    for (const Member &m : members)
        insert(m.first, m.second);
}

qsizetype JsonObject::indexOf(const QString &key) const
{
    if (!m_index.isEmpty())
        return m_index.value(key, -1);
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

bool JsonObject::contains(const QString &key) const
{
    return indexOf(key) >= 0;
}

JsonValue JsonObject::value(const QString &key) const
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
