/*
 * Implements a two-word JSON value and its copy-on-write array and object blocks. A value keeps a
 * type, a storage kind and either inline characters, packed number symbols or a pointer to a
 * reference-counted block; numbers are held as normalised text, so equal numbers have equal texts
 * and every numeric reading parses that text. Arrays and objects are malloc'd header-plus-items
 * blocks, shared by reference count and made unique by detach before a write; objects from
 * IndexThreshold members up also carry a hash index.
 */
#include "jsonvalue.h"

#include "jsonnamehash.h"

#include <QVarLengthArray>
#include <QtCore/qarraydata.h>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>

static_assert(sizeof(JsonValue) == 16, "a JsonValue is two words");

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

// Digits of v in decimal, one for zero: 7 gives 1, 1000 gives 4; used to size a written exponent.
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
    // Times ten plus the digit stays in range exactly when magnitude is at most (max - digit) /
    // 10; once past it, overflow sticks and later digits are ignored.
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
        // -9223372036854775808 has magnitude 2^63, above maxPositive, and gets the 64-bit minimum,
        // which is its exact value.
        if (overflow || magnitude > maxPositive)
            return std::numeric_limits<qint64>::min();
        return -qint64(magnitude);
    }
    if (overflow || magnitude > maxPositive)
        return std::numeric_limits<qint64>::max();
    return qint64(magnitude);
}

using NumberBuffer = QVarLengthArray<char, 64>;

// Normalises the text of a JSON number into `out` (Latin-1): the shortest plain decimal form, or the
// exponent form d.ddde[-]N when the plain form would be more than PlainSlack characters longer.
// False when the text is not a JSON number or the value's exponent N lies outside +-MaxExponent.
template <typename Char> bool normaliseNumber(const Char *text, qsizetype n, NumberBuffer &out)
{
    // The scan follows the JSON number grammar: an optional minus, an integer part, an optional
    // fraction of at least one digit and an optional exponent of at least one digit; "+1", ".5",
    // "1." and "1e" all fail.
    qsizetype i = 0;
    bool negative = false;
    if (i < n && text[i] == Char('-')) {
        negative = true;
        ++i;
    }
    const qsizetype intStart = i;
    if (i >= n || !isDigit(text[i]))
        return false;
    // A leading zero stands alone, so "012" stops after the 0 and fails at the end check.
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
        // Growth stops once the exponent passes ExponentReadLimit, so the sum cannot overflow; the
        // value stays above the limit and the general case refuses it unless every digit is zero.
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
        // Plain texts that are not normal go to the general case: "-0" becomes "0" and "1.50"
        // becomes "1.5"; "-0.5" takes it too and comes out unchanged.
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
    // digit(k) reads the k-th digit of the integer and fraction parts as one run, skipping the
    // point: for "12.340" it gives 1, 2, 3, 4, 0.
    const auto digit = [&](qsizetype k) {
        return char(k < intCount ? text[intStart + k] : text[fracStart + k - intCount]);
    };
    qsizetype lead = 0;
    while (lead < total && digit(lead) == '0')
        ++lead;
    out.clear();
    // An all-zero text is zero before the exponent bound is checked, so "-0.0e99999" reads as "0".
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
    // Example "0.00120": intCount 1, exponent 0, lead 3, trail 5, so count 2 and point -2; the
    // plain "0.0012" and the exponent form "1.2e-3" are both 6 long, and plain is kept.
    const qint64 point = qint64(intCount) + exponent - lead; // digits before the decimal point
    // Plain lengths: point <= 0 gives "0.", -point zeros and the digits; point >= count gives the
    // digits padded with zeros to point; otherwise the digits and a point.
    const qint64 plainLength = point <= 0 ? 2 - point + count : (point >= count ? point : count + 1);
    const qint64 shownExponent = point - 1;
    if (shownExponent > MaxExponent || shownExponent < -MaxExponent)
        return false;
    // The digits, a point when there is more than one, the 'e', a minus when negative and the
    // exponent's digits.
    const qint64 exponentLength = count + (count > 1 ? 1 : 0) + 1 + (shownExponent < 0 ? 1 : 0) +
                                  decimalDigits(quint64(shownExponent < 0 ? -shownExponent : shownExponent));

    if (negative)
        out.append('-');
    const auto appendDigits = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            out.append(digit(lead + k));
    };
    // For a single digit 1 the plain form wins up to 1e23 (24 characters against 4 + 20), and 1e24
    // is written "1e24".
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
        // to_chars writes the exponent with no plus sign and no leading zeros, as the normal form
        // needs.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, shownExponent);
        out.append(buffer, written.ptr - buffer);
    }
    return true;
}

} // namespace

// ---- JsonValue: construction and storage --------------------------------------------------------

namespace {

using StringData = QTypedArrayData<char16_t>;

// The characters of a QString whose characters start its block.
char16_t *charsOf(QArrayData *d)
{
    // A value keeps only the block pointer and the size, so the characters' place is recomputed
    // from the block header and its alignment.
    return StringData::dataStart(d, alignof(StringData::AlignmentDummy));
}

// The characters of a number's text, four bits each.
constexpr char DigitSymbols[] = "0123456789-.e";

// The thirteen symbols of a normalised finite number fit in four bits; any other character, as in
// "nan" or "inf", returns -1 and sends the text to a heap block.
int digitCode(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    switch (c) {
    case '-':
        return 10;
    case '.':
        return 11;
    case 'e':
        return 12;
    default:
        return -1;
    }
}

bool isLatin1(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

} // namespace

JsonValue::JsonValue(int n) : JsonValue(qint64(n)) {}

JsonValue::JsonValue(qint64 n)
{
    // to_chars already writes the normal form: no leading zeros, no "-0", and at most 20
    // characters, which the normal form keeps plain.
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, n);
    setNumberText(buffer, written.ptr - buffer);
}

JsonValue::JsonValue(double d)
{
    if (!std::isfinite(d)) {
        // Non-finite values keep "nan", "inf" or "-inf" as text and set m_flag, which makes
        // numberText empty and isFiniteNumber false.
        const char *text = std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
        setNumberText(text, qsizetype(std::strlen(text)));
        m_flag = 1;
        return;
    }
    // The shortest text that reads back as the same double, then normalised.
    char buffer[64];
    // The shortest text may take a form such as "1e+25" or "-0"; normalising turns these into
    // "1e25" and "0", so equal values compare equal as text.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, d);
    NumberBuffer normalised;
    normaliseNumber(buffer, written.ptr - buffer, normalised);
    setNumberText(normalised.constData(), normalised.size());
}

JsonValue::JsonValue(const QString &s) : m_type(Type::String)
{
    setString(QString(s));
}

JsonValue::JsonValue(QString &&s) : m_type(Type::String)
{
    setString(std::move(s));
}

JsonValue::JsonValue(const char *utf8) : JsonValue(nullptr)
{
    if (utf8)
        *this = JsonValue(QString::fromUtf8(utf8));
}

JsonValue::JsonValue(const JsonArray &a) : JsonValue(JsonArray(a)) {}

JsonValue::JsonValue(JsonArray &&a) : m_type(Type::Array), m_storage(Storage::Elements)
{
    JsonArray::Data *d = std::exchange(a.d, nullptr);
    // The value records no capacity and toArray reports the size as capacity, so spare room in a
    // block with one holder is given back here; a shared block is left where it is.
    if (d && qsizetype(d->size) < a.m_capacity && d->ref.loadRelaxed() == 1)
        d = JsonArray::resize(d, d->size); // the room a list grows into goes back
    a.m_capacity = 0;
    setPointer(d);
}

JsonValue::JsonValue(const JsonObject &o) : JsonValue(JsonObject(o)) {}

JsonValue::JsonValue(JsonObject &&o) : m_type(Type::Object), m_storage(Storage::Elements)
{
    JsonObject::Data *d = std::exchange(o.d, nullptr);
    if (d && qsizetype(d->size) < o.m_capacity && d->ref.loadRelaxed() == 1)
        d = JsonObject::resize(d, d->size);
    o.m_capacity = 0;
    setPointer(d);
}

void JsonValue::addReference() noexcept
{
    // Text storage holds QString data; for element storage the type tells an array block from an
    // object block.
    if (m_storage == Storage::Text) {
        static_cast<QArrayData *>(pointer())->ref();
    } else if (m_type == Type::Array) {
        if (auto *d = static_cast<JsonArray::Data *>(pointer()))
            d->ref.ref();
    } else if (auto *d = static_cast<JsonObject::Data *>(pointer())) {
        d->ref.ref();
    }
}

void JsonValue::release() noexcept
{
    if (m_storage == Storage::Text) {
        auto *d = static_cast<StringData *>(pointer());
        // The temporary data pointer takes over the reference this value held and drops it when it
        // goes out of scope, freeing the block if it was the last.
        QString::DataPointer gone(d, charsOf(d), m_heap.size);
    } else if (m_type == Type::Array) {
        JsonArray::release(static_cast<JsonArray::Data *>(pointer()));
    } else {
        JsonObject::release(static_cast<JsonObject::Data *>(pointer()));
    }
    m_storage = Storage::None;
}

void JsonValue::setText(QString &&text)
{
    // The value keeps the characters by their block alone, so they must start it.
    QString::DataPointer *data = &text.data_ptr();
    QString copy;
    // A QString may view characters further inside its block, after a removal from the front, or
    // have no block at all, as for a literal; either case gets a fresh copy.
    if (!data->d_ptr() || data->data() != charsOf(data->d_ptr())) {
        copy = QString(text.constData(), text.size());
        data = &copy.data_ptr();
    }
    Q_ASSERT(text.size() <= std::numeric_limits<quint32>::max());
    // The value takes its own reference; the one held by text or copy is dropped when they go out
    // of scope.
    data->d_ptr()->ref();
    m_storage = Storage::Text;
    m_heap.size = quint32(data->size);
    setPointer(data->d_ptr());
}

QString JsonValue::textString() const
{
    auto *d = static_cast<StringData *>(pointer());
    d->ref();
    return QString(QString::DataPointer(d, charsOf(d), m_heap.size));
}

void JsonValue::setString(QStringView text)
{
    m_type = Type::String;
    // Short texts stay inline as UTF-16, longer Latin-1 texts up to Latin1Capacity inline at one
    // byte a character, and the rest go to a shared heap block.
    if (text.size() <= CharsCapacity) {
        m_storage = Storage::Chars;
        m_inlineSize = quint8(text.size());
        std::copy_n(text.utf16(), text.size(), m_chars);
    } else if (text.size() <= Latin1Capacity && isLatin1(text)) {
        m_storage = Storage::Latin1;
        m_inlineSize = quint8(text.size());
        for (qsizetype k = 0; k < text.size(); ++k)
            m_inline[k] = uchar(text[k].unicode());
    } else {
        setText(text.toString());
    }
}

void JsonValue::setString(QString &&text)
{
    // Longer texts go straight to setText, which keeps the QString's block with no copy when its
    // characters start it.
    if (text.size() <= Latin1Capacity) {
        setString(QStringView(text));
    } else {
        m_type = Type::String;
        setText(std::move(text));
    }
}

void JsonValue::setLatin1String(const char *text, qsizetype size)
{
    m_type = Type::String;
    // The characters must already be Latin-1; they are copied byte for byte, unchecked.
    if (size <= Latin1Capacity) {
        m_storage = Storage::Latin1;
        m_inlineSize = quint8(size);
        std::memcpy(m_inline, text, size_t(size));
    } else {
        setText(QString::fromLatin1(text, size));
    }
}

QStringView JsonValue::stringView(char16_t *buffer) const
{
    switch (m_storage) {
    case Storage::Chars:
        return QStringView(m_chars, m_inlineSize);
    case Storage::Latin1:
        // Latin-1 storage is widened into the caller's buffer, so the view lives only as long as
        // that buffer.
        for (int k = 0; k < m_inlineSize; ++k)
            buffer[k] = m_inline[k];
        return QStringView(buffer, m_inlineSize);
    case Storage::Text:
        return QStringView(charsOf(static_cast<QArrayData *>(pointer())), m_heap.size);
    default:
        return QStringView();
    }
}

void JsonValue::setNumberText(const char *text, qsizetype size)
{
    m_type = Type::Number;
    // Symbols are packed two to a byte, low nibble first: "-1.5" has codes 10, 1, 11, 5 and packs
    // into 0x1A, 0x5B.
    if (size <= DigitsCapacity) {
        unsigned char packed[12] = {};
        bool fits = true;
        for (qsizetype k = 0; k < size && fits; ++k) {
            const int code = digitCode(text[k]);
            fits = code >= 0;
            packed[k / 2] |= uchar((code & 0xf) << (k % 2 ? 4 : 0));
        }
        if (fits) {
            m_storage = Storage::Digits;
            m_inlineSize = quint8(size);
            std::memcpy(m_inline, packed, sizeof packed);
            return;
        }
    }
    setText(QString::fromLatin1(text, size));
}

QStringView JsonValue::numberView(char16_t *buffer) const
{
    if (m_storage == Storage::Text)
        return QStringView(charsOf(static_cast<QArrayData *>(pointer())), m_heap.size);
    for (int k = 0; k < m_inlineSize; ++k)
        buffer[k] = char16_t(DigitSymbols[(m_inline[k / 2] >> (k % 2 ? 4 : 0)) & 0xf]);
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
    // A text that is not a JSON number, or whose exponent is out of bounds, leaves v as
    // default-constructed.
    if (normaliseNumber(text.utf16(), text.size(), normalised))
        v.setNumberText(normalised.constData(), normalised.size());
    return v;
}

JsonValue JsonValue::fromLatin1NumberText(const char *text, qsizetype size)
{
    JsonValue v;
    NumberBuffer normalised;
    if (normaliseNumber(text, size, normalised))
        v.setNumberText(normalised.constData(), normalised.size());
    return v;
}

// ---- JsonValue: readings -------------------------------------------------------------------------

bool JsonValue::toBool() const
{
    // Strict: only a Bool reads true here; boolReading is the lenient reading.
    return m_type == Type::Bool && m_flag;
}

QString JsonValue::toString() const
{
    if (m_type != Type::String)
        return QString();
    // Text storage shares its block with the returned QString, with no copy of the characters.
    if (m_storage == Storage::Text)
        return textString();
    char16_t buffer[InlineCapacity];
    return stringView(buffer).toString();
}

QString JsonValue::numberText() const
{
    if (m_type != Type::Number || m_flag)
        return QString();
    if (m_storage == Storage::Text)
        return textString();
    char16_t buffer[InlineCapacity];
    return numberView(buffer).toString();
}

bool JsonValue::isFiniteNumber() const
{
    return m_type == Type::Number && !m_flag;
}

JsonArray JsonValue::toArray() const
{
    JsonArray a;
    if (m_type == Type::Array && pointer()) {
        a.d = static_cast<JsonArray::Data *>(pointer());
        a.d->ref.ref();
        // The array shares the value's block under a new reference, so a write through it copies
        // and leaves the value as it was; size stands in for capacity since the value records
        // none.
        a.m_capacity = a.d->size;
    }
    return a;
}

JsonObject JsonValue::toObject() const
{
    JsonObject o;
    if (m_type == Type::Object && pointer()) {
        o.d = static_cast<JsonObject::Data *>(pointer());
        o.d->ref.ref();
        o.m_capacity = o.d->size;
    }
    return o;
}

QString JsonValue::text() const
{
    switch (m_type) {
    case Type::String:
        return toString();
    case Type::Number:
        return numberText();
    case Type::Bool:
        // Bools read as "1" and "0"; arrays, objects, null and undefined as empty.
        return m_flag ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

bool JsonValue::boolReading() const
{
    switch (m_type) {
    case Type::Bool:
        return m_flag;
    case Type::Number: {
        char16_t buffer[InlineCapacity];
        const QStringView number = numberView(buffer);
        // A normalised finite zero is "0", so every other finite number reads true; of the
        // non-finite ones only nan reads false.
        if (m_flag)
            return number != u"nan";
        return number != u"0";
    }
    case Type::String: {
        char16_t buffer[InlineCapacity];
        const QStringView t = stringView(buffer);
        qsizetype i = 0;
        const qsizetype n = t.size();
        while (i < n && t[i].isSpace())
            ++i;
        // After spaces and any run of signs and zeros, the first character decides: "  -007" and
        // "yes" read true, "0.5", "false" and "000" read false.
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
    char16_t buffer[InlineCapacity];
    QStringView t;
    qsizetype i = 0;
    bool negative = false;
    if (m_type == Type::Number) {
        t = numberView(buffer);
        if (m_flag) {
            // Infinities saturate to the 64-bit limits and nan reads as 0.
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
            // A negative shown exponent puts the magnitude below one, so the integer part is 0.
            if (exponentText.startsWith(u'-'))
                return 0;
            const qint64 shown = exponentText.toLongLong();
            QString mantissa = t.mid(i, e - i).toString();
            mantissa.remove(u'.');
            quint64 magnitude = 0;
            bool overflow = false;
            // Example "1.5e3": mantissa "15", shown 3, digits 1, 5, 0, 0 give 1500; overflow ends
            // the loop, so even an exponent of 1000 takes about twenty steps.
            for (qint64 k = 0; k <= shown && !overflow; ++k)
                addDigit(magnitude, k < mantissa.size() ? mantissa[k].unicode() - u'0' : 0, overflow);
            return saturate(magnitude, overflow, negative);
        }
    } else if (m_type == Type::String) {
        // A string reads as leading spaces, an optional sign and then its leading digits: "
        // +42abc" gives 42, "abc" 0 and "1e3" 1.
        t = stringView(buffer);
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
    // Digits stop at the point, so plain numbers truncate toward zero: "-12.9" gives -12.
    for (const qsizetype n = t.size(); i < n && isDigit(t[i].unicode()); ++i)
        addDigit(magnitude, t[i].unicode() - u'0', overflow);
    return saturate(magnitude, overflow, negative);
}

JsonValue JsonValue::operator[](QStringView key) const
{
    if (m_type != Type::Object)
        return JsonValue();
    const auto *d = static_cast<const JsonObject::Data *>(pointer());
    const qsizetype i = JsonObject::indexOf(d, key);
    return i >= 0 ? d->members()[i].second : JsonValue();
}

JsonValue JsonValue::at(qsizetype index) const
{
    if (m_type != Type::Array)
        return JsonValue();
    const auto *d = static_cast<const JsonArray::Data *>(pointer());
    if (!d || index < 0 || index >= qsizetype(d->size))
        return JsonValue();
    return d->elements()[index];
}

QVariant JsonValue::toVariant() const
{
    switch (m_type) {
    case Type::Bool:
        return QVariant(bool(m_flag));
    case Type::Number:
        // Numbers become their normalised text, not a double; non-finite ones give an empty
        // string.
        return QVariant(numberText());
    case Type::String:
        return QVariant(toString());
    case Type::Array: {
        const JsonArray elements = toArray();
        QVariantList list;
        list.reserve(elements.size());
        for (const JsonValue &v : elements)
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
        return a.m_flag == b.m_flag;
    case JsonValue::Type::Number: {
        // Normalised texts: equal values have equal texts.
        char16_t bufferA[JsonValue::InlineCapacity];
        char16_t bufferB[JsonValue::InlineCapacity];
        // Numbers compare by normalised text, strings by their characters whatever their storage,
        // so an inline and a heap string with the same text are equal.
        return a.m_flag == b.m_flag && a.numberView(bufferA) == b.numberView(bufferB);
    }
    case JsonValue::Type::String: {
        char16_t bufferA[JsonValue::InlineCapacity];
        char16_t bufferB[JsonValue::InlineCapacity];
        return a.stringView(bufferA) == b.stringView(bufferB);
    }
    case JsonValue::Type::Array:
        // The same block is equal without a walk; otherwise elements or members are compared.
        return a.pointer() == b.pointer() || a.toArray() == b.toArray();
    case JsonValue::Type::Object:
        return a.pointer() == b.pointer() || a.toObject() == b.toObject();
    }
    return false;
}

// ---- JsonArray -----------------------------------------------------------------------------------

namespace {

// The room a list that grows by one gets next, as QList grows.
qsizetype grownCapacity(qsizetype size)
{
    // Sizes 0 to 3 give 4, then 4 gives 6, 6 gives 9 and 10 gives 15.
    return size < 4 ? 4 : size + size / 2;
}

// A container's block: its header followed by room for `capacity` items, with no item yet.
template <typename Data, typename Item>
Data *allocateBlock(qsizetype capacity)
{
    // The header is constructed with one reference and size 0, the items are left unconstructed,
    // and qBadAlloc reports a failed allocation.
    void *block = std::malloc(sizeof(Data) + size_t(capacity) * sizeof(Item));
    if (!block)
        qBadAlloc();
    Data *d = new (block) Data;
    d->ref.storeRelaxed(1);
    d->size = 0;
    return d;
}

// The block with room for `capacity` items; the items are relocatable, so their bytes move with it.
template <typename Data, typename Item>
Data *resizeBlock(Data *d, qsizetype capacity)
{
    // Blocks are resized here only when they have a single holder, since realloc may move or free
    // the old block.
    void *block = std::realloc(static_cast<void *>(d), sizeof(Data) + size_t(capacity) * sizeof(Item));
    if (!block)
        qBadAlloc();
    return static_cast<Data *>(block);
}

} // namespace

JsonArray::Data *JsonArray::allocate(qsizetype capacity)
{
    return allocateBlock<Data, JsonValue>(capacity);
}

JsonArray::Data *JsonArray::resize(Data *d, qsizetype capacity)
{
    return resizeBlock<Data, JsonValue>(d, capacity);
}

void JsonArray::release(Data *d) noexcept
{
    if (!d || d->ref.deref())
        return;
    std::destroy_n(d->elements(), d->size);
    std::free(static_cast<void *>(d));
}

JsonArray::JsonArray(std::initializer_list<JsonValue> elements)
{
    reserve(qsizetype(elements.size()));
    for (const JsonValue &v : elements)
        new (d->elements() + d->size++) JsonValue(v);
}

// A copy shares the block and takes its size as capacity, not knowing the spare room; the shared
// reference makes any write detach.
JsonArray::JsonArray(const JsonArray &other) noexcept : d(other.d), m_capacity(other.size())
{
    if (d)
        d->ref.ref();
}

JsonArray::~JsonArray()
{
    release(d);
}

void JsonArray::detach(qsizetype capacity)
{
    // A sole holder grows in place and never shrinks; a shared or empty array gets a fresh block,
    // its elements copied in (adding references to nested blocks), and drops its own reference.
    if (d && d->ref.loadRelaxed() == 1) {
        if (capacity > m_capacity) {
            d = resize(d, capacity);
            m_capacity = capacity;
        }
        return;
    }
    Data *fresh = allocate(capacity);
    if (d) {
        std::uninitialized_copy_n(d->elements(), d->size, fresh->elements());
        fresh->size = d->size;
        release(d);
    }
    d = fresh;
    m_capacity = capacity;
}

void JsonArray::reserve(qsizetype capacity)
{
    // Nothing happens for an empty request with no block, or for a sole holder with enough room;
    // the capacity never drops below the size.
    if (capacity <= 0 && !d)
        return;
    if (d && d->ref.loadRelaxed() == 1 && capacity <= m_capacity)
        return;
    detach(std::max(capacity, size()));
}

JsonValue &JsonArray::emplace_back(JsonValue value)
{
    const qsizetype n = size();
    // A full array grows by grownCapacity; a shared one is copied with at least one free place: a
    // copy of a five-element array has capacity 5, so its first append allocates 7.
    if (!d || d->ref.loadRelaxed() != 1 || n == m_capacity)
        detach(n == m_capacity ? grownCapacity(n) : std::max(m_capacity, n + 1));
    JsonValue *placed = new (d->elements() + n) JsonValue(std::move(value));
    ++d->size;
    return *placed;
}

void JsonArray::replace(qsizetype i, JsonValue value)
{
    // Makes the block unique with its room unchanged; i must lie within the size, as nothing
    // checks it.
    detach(std::max(m_capacity, size()));
    d->elements()[i] = std::move(value);
}

void JsonArray::removeAt(qsizetype i)
{
    detach(std::max(m_capacity, size()));
    JsonValue *elements = d->elements();
    elements[i].~JsonValue();
    // The elements are relocatable, so the tail moves down by bytes once the removed one is
    // destroyed.
    std::memmove(static_cast<void *>(elements + i), static_cast<const void *>(elements + i + 1),
                 size_t(d->size - i - 1) * sizeof(JsonValue));
    --d->size;
}

bool operator==(const JsonArray &a, const JsonArray &b)
{
    if (a.d == b.d)
        return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// ---- JsonObject ----------------------------------------------------------------------------------

// A large object's key index: open addressing over the members' places, by JsonNameHash, whose
// random key keeps a hostile answer from making its names collide. An entry holds a member's place + 1
// (0 when free) and the high half of its key's hash, so that a search looks at a member only when
// their hashes agree; there are at least half as many entries again as members.
struct JsonObject::Index
{
    struct Entry
    {
        quint32 hash;
        quint32 place; // + 1; 0: free
    };
    quint32 mask; // the entries' count - 1, a power of two

    // The entries follow the header in the same block, so one allocation and one free serve both.
    Entry *entries() { return reinterpret_cast<Entry *>(this + 1); }
    const Entry *entries() const { return reinterpret_cast<const Entry *>(this + 1); }
    static std::size_t bytes(std::size_t entries) { return sizeof(Index) + sizeof(Entry) * entries; }
    // The low bits of a hash pick the first entry, so the high half is stored to filter
    // comparisons.
    static quint32 highHalf(std::size_t hash) { return quint32(quint64(hash) >> 32); }

    // An empty index with room for the given number of members.
    static Index *create(qsizetype members)
    {
        // The count doubles from 2 * IndexThreshold until it is at least one and a half times the
        // members, so at least a third of the entries stay free; calloc leaves every entry free.
        quint32 count = 2 * IndexThreshold;
        while (2 * qsizetype(count) < 3 * members)
            count *= 2;
        void *block = std::calloc(1, bytes(count));
        if (!block)
            qBadAlloc();
        Index *index = new (block) Index;
        index->mask = count - 1;
        return index;
    }

    Index *copy() const
    {
        // Entries hold places and hashes, not addresses, so a byte copy is valid for a copied
        // member array.
        const std::size_t size = bytes(std::size_t(mask) + 1);
        void *block = std::malloc(size);
        if (!block)
            qBadAlloc();
        std::memcpy(block, static_cast<const void *>(this), size);
        return static_cast<Index *>(block);
    }

    // The same ratio as create: members may fill at most two thirds of the entries.
    bool hasRoomFor(qsizetype members) const { return 3 * members <= 2 * (qsizetype(mask) + 1); }

    // The place of the indexed member whose key is key; -1 when none. Else, when place is given, it
    // is indexed as key's place.
    qsizetype find(const Member *members, QStringView key, qsizetype place = -1)
    {
        return find(members, key, JsonNameHash()(key), place);
    }
    qsizetype find(const Member *members, QStringView key, std::size_t hash, qsizetype place)
    {
        // Linear probing ends at a free entry, which the load limit guarantees; on a miss with a
        // place given, that entry is claimed, so one pass both looks up and inserts.
        for (std::size_t i = hash;; ++i) {
            Entry &entry = entries()[i & mask];
            if (entry.place == 0) {
                if (place >= 0)
                    entry = Entry{highHalf(hash), quint32(place + 1)};
                return -1;
            }
            if (entry.hash == highHalf(hash) && members[entry.place - 1].first == key)
                return entry.place - 1;
        }
    }

    // Indexes the member at place, whose key no indexed member holds.
    void add(const Member *members, qsizetype place)
    {
        // No key comparison is needed, since the key is known to be absent.
        const std::size_t hash = JsonNameHash()(members[place].first);
        std::size_t i = hash;
        while (entries()[i & mask].place != 0)
            ++i;
        entries()[i & mask] = Entry{highHalf(hash), quint32(place + 1)};
    }
};

JsonObject::Data *JsonObject::allocate(qsizetype capacity)
{
    return allocateBlock<Data, Member>(capacity);
}

JsonObject::Data *JsonObject::resize(Data *d, qsizetype capacity)
{
    // Members (a QString and a value) and the index are relocatable.
    return resizeBlock<Data, Member>(d, capacity);
}

void JsonObject::release(Data *d) noexcept
{
    if (!d || d->ref.deref())
        return;
    // Members are destroyed before the index and the header, then the one block is freed.
    std::destroy_n(d->members(), d->size);
    std::free(d->index);
    d->~Data();
    std::free(static_cast<void *>(d));
}

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    if (members.size() > 0)
        detach(qsizetype(members.size()));
    // Members go through insert, so a repeated key keeps its first place and its last value.
    for (const Member &m : members)
        insert(m.first, m.second);
}

JsonObject::JsonObject(const JsonObject &other) noexcept : d(other.d), m_capacity(other.size())
{
    if (d)
        d->ref.ref();
}

JsonObject::~JsonObject()
{
    release(d);
}

void JsonObject::detach(qsizetype capacity)
{
    if (d && d->ref.loadRelaxed() == 1) {
        if (capacity > m_capacity) {
            d = resize(d, capacity);
            m_capacity = capacity;
        }
        return;
    }
    Data *fresh = allocate(capacity);
    if (d) {
        std::uninitialized_copy_n(d->members(), d->size, fresh->members());
        fresh->size = d->size;
        // The copy keeps the member order, so the index is copied rather than rebuilt.
        fresh->index = d->index ? d->index->copy() : nullptr;
        release(d);
    }
    d = fresh;
    m_capacity = capacity;
}

qsizetype JsonObject::indexOf(const Data *d, QStringView key)
{
    if (!d)
        return -1;
    // Objects below IndexThreshold keep no index and are scanned in order.
    if (d->index)
        return d->index->find(d->members(), key);
    const Member *members = d->members();
    for (qsizetype i = 0, n = d->size; i < n; ++i) {
        if (members[i].first == key)
            return i;
    }
    return -1;
}

void JsonObject::rebuildIndex(Data *d)
{
    std::free(std::exchange(d->index, nullptr));
    // Below the threshold, as after a removal, the object stays without an index.
    if (d->size < IndexThreshold)
        return;
    d->index = Index::create(d->size);
    for (qsizetype i = 0; i < qsizetype(d->size); ++i)
        d->index->add(d->members(), i);
}

void JsonObject::keepDistinct(Data *d)
{
    std::free(std::exchange(d->index, nullptr));
    // Compacts in place: each key keeps the place of its first occurrence and the value of its
    // last, so keys a, b, a with values 1, 2, 3 become a: 3, b: 2.
    const qsizetype n = d->size;
    Member *members = d->members();
    Index *index = n >= IndexThreshold ? Index::create(n) : nullptr;
    // The keys' hashes a few members ahead, their entries asked of the memory early: a large index
    // is searched at random places.
    constexpr qsizetype Ahead = 8;
    std::size_t hashes[Ahead];
    const auto hashAhead = [&](qsizetype j) {
        if (j >= n)
            return;
        const std::size_t hash = JsonNameHash()(members[j].first);
        __builtin_prefetch(index->entries() + (hash & index->mask));
        hashes[j % Ahead] = hash;
    };
    for (qsizetype j = 0; index && j < Ahead; ++j)
        hashAhead(j);
    qsizetype kept = 0;
    for (qsizetype j = 0; j < n; ++j) {
        qsizetype first = -1;
        if (index) {
            // Member j's hash was stored Ahead steps ago in slot j % Ahead; it is read before
            // hashAhead(j + Ahead) reuses that slot.
            const std::size_t hash = hashes[j % Ahead];
            hashAhead(j + Ahead);
            // On a new key the claimed entry points at kept, which is where member j is about to
            // be moved.
            first = index->find(members, members[j].first, hash, kept); // indexed as kept if new
        } else {
            // Without an index, a small object compares each key with the kept ones before it.
            for (qsizetype i = 0; i < kept && first < 0; ++i) {
                if (members[i].first == members[j].first)
                    first = i;
            }
        }
        if (first >= 0) {
            // The later value replaces the first; the duplicate member is destroyed in place and
            // its slot left as raw bytes.
            members[first].second = std::move(members[j].second);
            members[j].~Member();
            continue;
        }
        // Members are relocatable, so a byte copy moves member j down; its old slot is not
        // destroyed and is later overwritten or cut off by the new size.
        if (kept != j)
            std::memcpy(static_cast<void *>(members + kept), static_cast<const void *>(members + j), sizeof(Member));
        ++kept;
    }
    d->size = quint32(kept);
    d->index = index;
}

template <typename K, typename V> void JsonObject::insertMember(K &&key, V &&value)
{
    const qsizetype n = size();
    // The block is made unique with room for one more member: a full object grows by
    // grownCapacity, otherwise its room is kept.
    detach(n == m_capacity ? grownCapacity(n) : std::max(m_capacity, n));
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        d->members()[i].second = std::forward<V>(value);
        return;
    }
    new (d->members() + n) Member(std::forward<K>(key), std::forward<V>(value));
    ++d->size;
    // When the index has no room for the new size, or the object has just reached the threshold,
    // the index is rebuilt at a fitting size.
    if (d->index && d->index->hasRoomFor(d->size))
        d->index->add(d->members(), n);
    else if (d->size >= IndexThreshold)
        rebuildIndex(d);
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
    // An absent key returns before detaching, so removing nothing never copies a shared block.
    if (indexOf(key) < 0)
        return false;
    detach(std::max(m_capacity, size()));
    const qsizetype i = indexOf(key);
    Member *members = d->members();
    members[i].~Member();
    std::memmove(static_cast<void *>(members + i), static_cast<const void *>(members + i + 1),
                 size_t(d->size - i - 1) * sizeof(Member));
    --d->size;
    // Places behind i have shifted by one, so the index is rebuilt, or dropped below the
    // threshold.
    if (d->index)
        rebuildIndex(d);
    return true;
}

JsonValue JsonObject::value(QStringView key) const
{
    const qsizetype i = indexOf(key);
    return i >= 0 ? d->members()[i].second : JsonValue();
}

QStringList JsonObject::keys() const
{
    QStringList result;
    result.reserve(size());
    for (const Member &m : *this)
        result.append(m.first);
    return result;
}

bool operator==(const JsonObject &a, const JsonObject &b)
{
    if (a.size() != b.size())
        return false;
    if (a.d == b.d)
        return true;
    // Member order is ignored: with equal sizes and distinct keys, each key of a found in b with
    // an equal value makes the objects equal.
    for (const auto &[key, v] : a) {
        const qsizetype i = b.indexOf(key);
        if (i < 0 || !(b.d->members()[i].second == v))
            return false;
    }
    return true;
}
