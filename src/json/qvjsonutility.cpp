#include "qvjsonutility.h"

#include "jsontextaccess.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct NameHash
{
    size_t seed = QHashSeed::globalSeed();
    size_t operator()(QStringView name) const { return qHash(name, seed); }
};

// A strict recursive-descent reader over UTF-16 text. Every parse function returns false on the
// first error; the caller then discards everything read so far.
//
// Each array and object is built once, in place: a first pass over the text counts the elements
// and members of every container, so that each list is allocated at its size and every value is
// read straight into its place. At its peak, reading holds little more than the values read and the
// text, whatever their shape (a byte of count per container).
//
// Member names repeat from one record to the next: each distinct name is kept once and shared by
// every object of the text. A name also carries the stamp of the innermost open object that holds
// it, so that a duplicate key is found without searching the object's members; an object that
// closes gives its names' stamps back, so the stamps always speak of open objects.
class Reader
{
public:
    explicit Reader(QStringView text) : m_p(text.utf16()), m_end(text.utf16() + text.size()) {}

    std::optional<JsonValue> document()
    {
        skipWhitespace();
        if (m_p == m_end || (*m_p != u'{' && *m_p != u'['))
            return std::nullopt;
        countContainers();
        m_counts.shrink_to_fit();
        std::sort(m_largeCounts.begin(), m_largeCounts.end());
        JsonValue value;
        if (!parseValue(value, 0))
            return std::nullopt;
        skipWhitespace();
        if (m_p != m_end)
            return std::nullopt;
        return value;
    }

private:
    struct Name
    {
        QString text;
        quint64 object = 0;  // stamp of the open object holding this name; 0: none
        qsizetype index = 0; // the member's place in that object
    };

    // A name's stamp before a member of an open object took it.
    struct Restore
    {
        Name *name;
        quint64 previousObject;
        qsizetype previousIndex;
    };

    // The first pass: the number of elements or members of each container, in the order in which
    // the containers open. It follows strings and brackets only; a text that is not JSON gets
    // counts of some sort, which only size lists, and the reading pass refuses it.
    void countContainers()
    {
        struct Open
        {
            std::size_t slot; // in m_counts
            quint64 count;
        };
        std::vector<Open> open;
        const auto close = [&](const Open &container) {
            if (container.count < LargeCount) {
                m_counts[container.slot] = quint8(container.count);
            } else {
                m_counts[container.slot] = LargeCount;
                m_largeCounts.emplace_back(container.slot, container.count);
            }
        };
        for (const char16_t *p = m_p; p != m_end; ++p) {
            switch (*p) {
            case u'"':
                for (++p; p != m_end && *p != u'"'; ++p) {
                    if (*p == u'\\' && p + 1 != m_end)
                        ++p;
                }
                if (p == m_end)
                    return;
                break;
            case u'[':
            case u'{': {
                if (open.size() >= std::size_t(QvJsonUtility::MaxDepth))
                    return; // the reading pass stops here
                const char16_t *next = p + 1;
                while (next != m_end && (*next == u' ' || *next == u'\t' || *next == u'\n' || *next == u'\r'))
                    ++next;
                const bool empty = next != m_end && (*next == u']' || *next == u'}');
                open.push_back(Open{m_counts.size(), empty ? 0u : 1u});
                m_counts.push_back(0);
                break;
            }
            case u']':
            case u'}':
                if (open.empty())
                    return;
                close(open.back());
                open.pop_back();
                break;
            case u',':
                if (!open.empty())
                    ++open.back().count;
                break;
            default:
                break;
            }
        }
    }

    // The count of the container opening now; 0 when the first pass did not get that far.
    qsizetype nextCount()
    {
        if (m_nextContainer >= m_counts.size())
            return 0;
        const std::size_t slot = m_nextContainer++;
        if (m_counts[slot] < LargeCount)
            return m_counts[slot];
        // Large counts come in the order their containers close; look this one up.
        const auto large = std::lower_bound(m_largeCounts.begin(), m_largeCounts.end(), slot,
                                            [](const auto &entry, std::size_t s) { return entry.first < s; });
        return large != m_largeCounts.end() && large->first == slot ? qsizetype(large->second) : 0;
    }

    void skipWhitespace()
    {
        while (m_p != m_end && (*m_p == u' ' || *m_p == u'\t' || *m_p == u'\n' || *m_p == u'\r'))
            ++m_p;
    }

    bool consume(char16_t c)
    {
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    bool literal(QStringView word)
    {
        if (m_end - m_p < word.size() || QStringView(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // depth: the number of arrays and objects that enclose this value.
    bool parseValue(JsonValue &out, int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case u'{':
            return parseObject(out, depth + 1);
        case u'[':
            return parseArray(out, depth + 1);
        case u'"': {
            QStringView plain;
            if (plainString(plain)) {
                out = JsonTextAccess::string(plain);
                return true;
            }
            QString s;
            if (!parseString(s))
                return false;
            out = JsonValue(std::move(s));
            return true;
        }
        case u't':
            out = JsonValue(true);
            return literal(u"true");
        case u'f':
            out = JsonValue(false);
            return literal(u"false");
        case u'n':
            out = JsonValue(nullptr);
            return literal(u"null");
        default:
            return parseNumber(out);
        }
    }

    bool parseObject(JsonValue &out, int depth)
    {
        if (depth > QvJsonUtility::MaxDepth)
            return false;
        ++m_p; // '{'
        const quint64 stamp = ++m_objects;
        QList<JsonObject::Member> members;
        members.reserve(nextCount());
        const std::size_t restoreStart = m_restore.size();
        // Gives the names' stamps back however the object ends.
        const auto restore = qScopeGuard([&] {
            for (std::size_t k = m_restore.size(); k-- > restoreStart;) {
                m_restore[k].name->object = m_restore[k].previousObject;
                m_restore[k].name->index = m_restore[k].previousIndex;
            }
            m_restore.resize(restoreStart);
        });
        skipWhitespace();
        if (!consume(u'}')) {
            for (;;) {
                skipWhitespace();
                if (m_p == m_end || *m_p != u'"')
                    return false;
                Name *name = parseName();
                if (!name)
                    return false;
                skipWhitespace();
                if (!consume(u':'))
                    return false;
                skipWhitespace();
                if (name->object == stamp) {
                    // A duplicate key: the last value wins, in the first one's place.
                    JsonValue value;
                    if (!parseValue(value, depth))
                        return false;
                    members[name->index].second = std::move(value);
                } else {
                    m_restore.push_back(Restore{name, name->object, name->index});
                    name->object = stamp;
                    name->index = members.size();
                    members.emplace_back(name->text, JsonValue());
                    if (!parseValue(members.back().second, depth))
                        return false;
                }
                skipWhitespace();
                if (consume(u','))
                    continue;
                if (consume(u'}'))
                    break;
                return false;
            }
        }
        out = JsonValue(JsonTextAccess::objectOfDistinctMembers(std::move(members)));
        return true;
    }

    bool parseArray(JsonValue &out, int depth)
    {
        if (depth > QvJsonUtility::MaxDepth)
            return false;
        ++m_p; // '['
        JsonValue::Array array;
        array.reserve(nextCount());
        skipWhitespace();
        if (!consume(u']')) {
            for (;;) {
                skipWhitespace();
                if (!parseValue(array.emplace_back(), depth))
                    return false;
                skipWhitespace();
                if (consume(u','))
                    continue;
                if (consume(u']'))
                    break;
                return false;
            }
        }
        out = JsonValue(std::move(array));
        return true;
    }

    static int hexValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Four hex digits after "\u"; m_p points at the first of them.
    bool hex4(char16_t &unit)
    {
        if (m_end - m_p < 4)
            return false;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hexValue(m_p[k]);
            if (h < 0)
                return false;
            v = v * 16 + h;
        }
        m_p += 4;
        unit = char16_t(v);
        return true;
    }

    // A character that stands for itself in a string.
    static bool isPlain(char16_t c) { return c != u'"' && c != u'\\' && c >= 0x20 && !QChar::isSurrogate(c); }

    // A string without escapes, surrogates or control characters, as it stands in the text: m_p
    // moves past it. False (m_p unchanged) for any other string.
    bool plainString(QStringView &out)
    {
        const char16_t *start = m_p + 1; // after the opening quote
        const char16_t *p = start;
        while (p != m_end && isPlain(*p))
            ++p;
        if (p == m_end || *p != u'"')
            return false;
        out = QStringView(start, p - start);
        m_p = p + 1;
        return true;
    }

    // A member name, kept once for the whole text; nullptr on an error.
    Name *parseName()
    {
        QString escaped;
        QStringView name;
        const bool plain = plainString(name);
        if (!plain) {
            if (!parseString(escaped))
                return nullptr;
            name = escaped;
        }
        const auto known = m_names.find(name);
        if (known != m_names.end())
            return &known->second;
        QString text = plain ? name.toString() : std::move(escaped);
        const QStringView key = text; // stays valid: the name's characters never move
        return &m_names.try_emplace(key, Name{std::move(text)}).first->second;
    }

    // Any string, escapes and all.
    bool parseString(QString &out)
    {
        ++m_p; // opening quote
        while (m_p != m_end) {
            // Plain characters go over in runs.
            const char16_t *run = m_p;
            while (m_p != m_end && isPlain(*m_p))
                ++m_p;
            out.append(QStringView(run, m_p - run));
            if (m_p == m_end)
                return false;
            const char16_t c = *m_p;
            if (c == u'"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (QChar::isHighSurrogate(c)) {
                // Raw UTF-16 in the text must be well formed too.
                if (m_end - m_p < 2 || !QChar::isLowSurrogate(m_p[1]))
                    return false;
                out.append(QChar(c));
                out.append(QChar(m_p[1]));
                m_p += 2;
                continue;
            }
            if (QChar::isLowSurrogate(c))
                return false;
            ++m_p; // the backslash
            if (m_p == m_end)
                return false;
            const char16_t e = *m_p++;
            switch (e) {
            case u'"':
                out.append(u'"');
                break;
            case u'\\':
                out.append(u'\\');
                break;
            case u'/':
                out.append(u'/');
                break;
            case u'b':
                out.append(u'\b');
                break;
            case u'f':
                out.append(u'\f');
                break;
            case u'n':
                out.append(u'\n');
                break;
            case u'r':
                out.append(u'\r');
                break;
            case u't':
                out.append(u'\t');
                break;
            case u'u': {
                char16_t unit;
                if (!hex4(unit))
                    return false;
                if (QChar::isLowSurrogate(unit))
                    return false;
                if (QChar::isHighSurrogate(unit)) {
                    char16_t low;
                    if (m_end - m_p < 2 || m_p[0] != u'\\' || m_p[1] != u'u')
                        return false;
                    m_p += 2;
                    if (!hex4(low) || !QChar::isLowSurrogate(low))
                        return false;
                    out.append(QChar(unit));
                    out.append(QChar(low));
                } else {
                    out.append(QChar(unit));
                }
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool parseNumber(JsonValue &out)
    {
        // Take the longest run of characters a number can hold; the number text check does the rest.
        const char16_t *start = m_p;
        while (m_p != m_end) {
            const char16_t c = *m_p;
            if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E')
                ++m_p;
            else
                break;
        }
        if (m_p == start)
            return false;
        out = JsonValue::fromNumberText(QStringView(start, m_p - start));
        return out.isNumber();
    }

    const char16_t *m_p;
    const char16_t *m_end;
    std::unordered_map<QStringView, Name, NameHash> m_names;
    quint64 m_objects = 0;
    std::vector<Restore> m_restore;  // names taken by the open objects' members, innermost last
    // The containers' counts, one byte each in the order they open; LargeCount stands for a count
    // kept in m_largeCounts (by the container's place in m_counts, sorted once counted).
    static constexpr quint8 LargeCount = 255;
    std::vector<quint8> m_counts;
    std::vector<std::pair<std::size_t, quint64>> m_largeCounts;
    std::size_t m_nextContainer = 0; // the next container's place in m_counts
};

class Writer
{
public:
    bool write(const JsonValue &value, int depth)
    {
        switch (value.type()) {
        case JsonValue::Type::Undefined:
            return false;
        case JsonValue::Type::Null:
            m_out += u"null";
            return true;
        case JsonValue::Type::Bool:
            m_out += value.toBool() ? QStringView(u"true") : QStringView(u"false");
            return true;
        case JsonValue::Type::Number:
            if (!value.isFiniteNumber())
                return false;
            JsonTextAccess::appendNumber(m_out, value);
            return true;
        case JsonValue::Type::String:
            writeString(JsonTextAccess::stringView(value));
            return true;
        case JsonValue::Type::Array: {
            if (depth + 1 > QvJsonUtility::MaxDepth)
                return false;
            m_out += u'[';
            bool first = true;
            for (const JsonValue &element : value.toArray()) {
                if (!first)
                    m_out += u',';
                first = false;
                if (!write(element, depth + 1))
                    return false;
            }
            m_out += u']';
            return true;
        }
        case JsonValue::Type::Object: {
            if (depth + 1 > QvJsonUtility::MaxDepth)
                return false;
            m_out += u'{';
            bool first = true;
            for (const auto &[key, member] : value.toObject()) {
                if (!first)
                    m_out += u',';
                first = false;
                writeString(key);
                m_out += u':';
                if (!write(member, depth + 1))
                    return false;
            }
            m_out += u'}';
            return true;
        }
        }
        return false;
    }

    QString take() { return std::move(m_out); }

private:
    void writeString(QStringView s)
    {
        static const char hexDigits[] = "0123456789abcdef";
        m_out += u'"';
        const QChar *p = s.constData();
        const QChar *end = p + s.size();
        const QChar *run = p;
        for (; p != end; ++p) {
            const char16_t c = p->unicode();
            if (c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c))
                continue;
            if (QChar::isHighSurrogate(c) && p + 1 != end && p[1].isLowSurrogate()) {
                ++p; // a pair stays in the run
                continue;
            }
            m_out.append(run, p - run);
            run = p + 1;
            if (QChar::isSurrogate(c)) {
                // A lone surrogate has no UTF-8 form and the reader refuses it: U+FFFD stands in.
                m_out += QChar::ReplacementCharacter;
                continue;
            }
            switch (c) {
            case u'"':
                m_out += u"\\\"";
                break;
            case u'\\':
                m_out += u"\\\\";
                break;
            case u'\b':
                m_out += u"\\b";
                break;
            case u'\t':
                m_out += u"\\t";
                break;
            case u'\n':
                m_out += u"\\n";
                break;
            case u'\f':
                m_out += u"\\f";
                break;
            case u'\r':
                m_out += u"\\r";
                break;
            default: {
                const char16_t escape[6] = {
                    u'\\', u'u', u'0', u'0', char16_t(hexDigits[c >> 4]), char16_t(hexDigits[c & 0xf])};
                m_out.append(reinterpret_cast<const QChar *>(escape), 6);
                break;
            }
            }
        }
        m_out.append(run, end - run);
        m_out += u'"';
    }

    QString m_out;
};

} // namespace

namespace QvJsonUtility {

std::optional<JsonValue> jsonValueFromString(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return Reader(text).document();
}

std::optional<JsonValue> jsonValueFromUtf8(const QByteArray &utf8)
{
    // Strict decoding: invalid UTF-8 is refused, not replaced. A leading byte order mark is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return jsonValueFromString(text);
}

std::optional<QString> jsonValueFromObject(const JsonValue &value)
{
    if (!value.isObject() && !value.isArray())
        return std::nullopt;
    Writer writer;
    if (!writer.write(value, 0))
        return std::nullopt;
    return writer.take();
}

} // namespace QvJsonUtility
