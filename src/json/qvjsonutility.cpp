#include "qvjsonutility.h"

#include "jsonnamehash.h"
#include "jsontextaccess.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// A strict recursive-descent reader over UTF-16 text (Char char16_t) or UTF-8 bytes (Char uchar),
// which it reads as they are, without a decoded copy. Every parse function returns false on the
// first error; the caller then discards everything read so far.
//
// Each array and object is built once, in place: a first pass over the text counts the elements
// and members of every container, so that each block is allocated at its size and every value is
// read straight into its place. At its peak, reading holds little more than the values read and the
// text, whatever their shape (a byte of count per container).
//
// Member names repeat from one record to the next: each distinct name (up to NameLimit of them) is
// kept once and shared by every object of the text. A kept name also carries the stamp of the innermost open object that holds
// it, so that a duplicate key is found without searching the object's members; an object that
// closes gives its names' stamps back, so the stamps always speak of open objects.
//
// Names are found in tables of the reader's own (by JsonNameHash), of bounded size and search: a
// name looked for in at most ProbeLimit slots from its hash, in tables of at most 2 * NameLimit
// slots. A name that does not find a free slot there when first seen is never kept: it is the key
// of its member alone, and an object with two or more such keys is checked for duplicates when it
// closes (JsonObject::keepDistinct). So no text, however many names it holds or however they
// collide, makes reading cost more than a bounded search per name. Objects of a list mostly hold
// the same names in the same order: the name that followed a name last time is tried first, and the
// first name of the last object first of all, before any search.
template <typename Char> class Reader
{
    static constexpr bool Utf8 = std::is_same_v<Char, uchar>;

public:
    Reader(const Char *text, qsizetype size) : m_p(text), m_end(text + size) {}

    std::optional<JsonValue> document()
    {
        skipWhitespace();
        if (m_p == m_end || (*m_p != u'{' && *m_p != u'['))
            return std::nullopt;
        countContainers();
        m_counts.shrink_to_fit();
        std::size_t slotCount = 16;
        while (slotCount < 2 * std::min(m_members, quint64(NameLimit)))
            slotCount *= 2;
        m_slotMask = slotCount - 1;
        m_textSlots.assign(slotCount, Slot{0, 0});
        if constexpr (Utf8)
            m_byteSlots.assign(slotCount, Slot{0, 0});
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
        QByteArrayView bytes; // in UTF-8: its bytes in the text, when written there without escapes;
                              // else null (which compares equal to the empty name's bytes)
        qsizetype next = -1;  // the kept name that last followed it in an object
    };
    // A slot of the tables of kept names.
    struct Slot
    {
        quint32 hash; // its high half, so that a search looks at a name only when hashes agree
        quint32 name; // place in m_names + 1; 0 when free
    };
    static constexpr std::size_t NameLimit = 4096; // names kept, at most
    static constexpr std::size_t ProbeLimit = 16;  // slots searched for a name, at most
    static constexpr qsizetype NotKept = -1;      // parseName: a name not kept (in m_unkeptName)
    static constexpr qsizetype Failed = -2;       // parseName: not a string

    // A name's stamp before a member of an open object took it.
    struct Restore
    {
        qsizetype name; // in m_names
        quint64 previousObject;
        qsizetype previousIndex;
    };

    // The first pass: the number of elements or members of each container, in the order in which
    // the containers open. It follows strings and brackets only; a text that is not JSON gets
    // counts of some sort, which only size blocks, and the reading pass refuses it.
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
        for (const Char *p = m_p; p != m_end; ++p) {
            switch (*p) {
            case u'"':
                p = closingQuote(p + 1);
                if (p == m_end)
                    return;
                break;
            case u'[':
            case u'{': {
                if (open.size() >= std::size_t(QvJsonUtility::MaxDepth))
                    return; // the reading pass stops here
                const Char *next = p + 1;
                while (next != m_end && isWhitespace(*next))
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
            case u':':
                ++m_members;
                break;
            default:
                break;
            }
        }
    }

    // Eight UTF-8 bytes at a time (most of a text is strings): whether a word holds a given byte,
    // and whether it holds a control character.
    static constexpr quint64 Ones = ~quint64(0) / 255;
    static constexpr quint64 Highs = Ones * 0x80;
    static bool holds(quint64 word, uchar byte)
    {
        const quint64 zeroWhereByte = word ^ (Ones * byte);
        return ((zeroWhereByte - Ones) & ~zeroWhereByte & Highs) != 0;
    }
    static bool holdsControl(quint64 word) { return ((word - Ones * 0x20) & ~word & Highs) != 0; }
    static quint64 wordAt(const Char *p)
    {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }

    // The quote that closes a string whose characters start at p; m_end when none.
    const Char *closingQuote(const Char *p) const
    {
        for (;;) {
            if constexpr (Utf8) {
                while (m_end - p >= 8 && !holds(wordAt(p), '"') && !holds(wordAt(p), '\\'))
                    p += 8;
            }
            while (p != m_end && *p != u'"' && *p != u'\\')
                ++p;
            if (p == m_end || *p == u'"')
                return p;
            if (m_end - p <= 2)
                return m_end;
            p += 2; // an escape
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

    static bool isWhitespace(Char c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

    void skipWhitespace()
    {
        while (m_p != m_end && isWhitespace(*m_p))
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

    bool literal(QLatin1StringView word)
    {
        if (m_end - m_p < word.size())
            return false;
        for (qsizetype k = 0; k < word.size(); ++k) {
            if (m_p[k] != uchar(word[k].toLatin1()))
                return false;
        }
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
            const Char *start = m_p + 1;
            if constexpr (Utf8) {
                // A string without escapes: ASCII as Latin-1, anything else decoded once.
                bool ascii = true;
                const Char *end = unescapedEnd(ascii);
                if (end) {
                    if (ascii) {
                        out = JsonTextAccess::latin1String(reinterpret_cast<const char *>(start), end - start);
                        m_p = end + 1;
                        return true;
                    }
                    m_scratch.resize(0);
                    m_p = start;
                    if (!appendUtf8(m_scratch, end))
                        return false;
                    ++m_p; // closing quote
                    out = JsonTextAccess::string(m_scratch);
                    return true;
                }
            } else if (plainString()) {
                out = JsonTextAccess::string(QStringView(start, m_p - 1 - start));
                return true;
            }
            m_scratch.resize(0);
            if (!parseString(m_scratch))
                return false;
            out = JsonTextAccess::string(m_scratch);
            return true;
        }
        case u't':
            out = JsonValue(true);
            return literal(QLatin1StringView("true"));
        case u'f':
            out = JsonValue(false);
            return literal(QLatin1StringView("false"));
        case u'n':
            out = JsonValue(nullptr);
            return literal(QLatin1StringView("null"));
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
        JsonObject object = JsonTextAccess::objectWithRoom(nextCount());
        const std::size_t restoreStart = m_restore.size();
        // Gives the names' stamps back however the object ends.
        const auto restore = qScopeGuard([&] {
            for (std::size_t k = m_restore.size(); k-- > restoreStart;) {
                Name &name = m_names[m_restore[k].name];
                name.object = m_restore[k].previousObject;
                name.index = m_restore[k].previousIndex;
            }
            m_restore.resize(restoreStart);
        });
        qsizetype unkept = 0;    // members whose names are not kept
        qsizetype previous = -1; // the kept name of the member before
        skipWhitespace();
        if (!consume(u'}')) {
            for (;;) {
                skipWhitespace();
                if (m_p == m_end || *m_p != u'"')
                    return false;
                const qsizetype kept = parseName(previous >= 0 ? m_names[previous].next : m_firstName);
                if (kept == Failed)
                    return false;
                if (kept >= 0) {
                    (previous >= 0 ? m_names[previous].next : m_firstName) = kept;
                    previous = kept;
                }
                skipWhitespace();
                if (!consume(u':'))
                    return false;
                skipWhitespace();
                JsonValue *value = nullptr;
                if (kept == NotKept) {
                    ++unkept;
                    value = &JsonTextAccess::appendMember(object, std::move(m_unkeptName));
                } else if (Name &name = m_names[kept]; name.object == stamp) {
                    // A duplicate key: the last value wins, in the first one's place. (Reading a
                    // value may add names, and move them.)
                    const qsizetype first = name.index;
                    JsonValue last;
                    if (!parseValue(last, depth))
                        return false;
                    JsonTextAccess::memberValue(object, first) = std::move(last);
                } else {
                    m_restore.push_back(Restore{kept, name.object, name.index});
                    name.object = stamp;
                    name.index = object.size();
                    value = &JsonTextAccess::appendMember(object, name.text);
                }
                if (value && !parseValue(*value, depth))
                    return false;
                skipWhitespace();
                if (consume(u','))
                    continue;
                if (consume(u'}'))
                    break;
                return false;
            }
        }
        out = JsonTextAccess::objectValue(std::move(object), unkept > 1);
        return true;
    }

    bool parseArray(JsonValue &out, int depth)
    {
        if (depth > QvJsonUtility::MaxDepth)
            return false;
        ++m_p; // '['
        JsonArray array;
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

    static int hexValue(Char c)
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

    // A unit that stands for itself in a string: in UTF-8, an ASCII character.
    static bool isPlain(Char c)
    {
        if constexpr (Utf8)
            return c != '"' && c != '\\' && c >= 0x20 && c < 0x80;
        else
            return c != u'"' && c != u'\\' && c >= 0x20 && !QChar::isSurrogate(c);
    }

    // A string of plain units only: m_p moves past it (its characters end at m_p - 1). False (m_p
    // unchanged) for any other string.
    bool plainString()
    {
        const Char *p = m_p + 1; // after the opening quote
        while (p != m_end && isPlain(*p))
            ++p;
        if (p == m_end || *p != u'"')
            return false;
        m_p = p + 1;
        return true;
    }

    // In UTF-8, the closing quote of a string at m_p that has no escapes or control characters, and
    // whether it is all ASCII; nullptr for any other string.
    const Char *unescapedEnd(bool &ascii) const
    {
        // Eight bytes at a time while none of them is a quote, a backslash or a control character.
        quint64 seenWords = 0;
        const Char *p = m_p + 1;
        for (; m_end - p >= 8; p += 8) {
            const quint64 w = wordAt(p);
            if (holds(w, '"') || holds(w, '\\') || holdsControl(w))
                break;
            seenWords |= w;
        }
        uchar seen = (seenWords & Highs) ? 0x80 : 0;
        while (p != m_end && *p != '"' && *p != '\\' && *p >= 0x20)
            seen |= *p++;
        ascii = seen < 0x80;
        return p != m_end && *p == '"' ? p : nullptr;
    }

    // A member name: its place in m_names, NotKept (its text in m_unkeptName) or Failed. expected:
    // the kept name likely here, or -1.
    qsizetype parseName(qsizetype expected)
    {
        const Char *start = m_p + 1;
        if constexpr (Utf8) {
            // Names without escapes are known by their bytes, which were checked when first seen.
            bool ascii = true;
            if (const Char *end = unescapedEnd(ascii)) {
                const QByteArrayView bytes(start, end - start);
                // A name kept without its bytes (first seen with an escape) holds null bytes, which
                // Qt counts equal to the empty name's: only a name with bytes is compared.
                if (expected >= 0 && !m_names[expected].bytes.isNull() && m_names[expected].bytes == bytes) {
                    m_p = end + 1;
                    return expected;
                }
                Slot *freeSlot = nullptr;
                if (const qsizetype known = findName(m_byteSlots, &Name::bytes, bytes, freeSlot); known >= 0) {
                    m_p = end + 1;
                    return known;
                }
                m_scratch.resize(0);
                m_p = start;
                if (!appendUtf8(m_scratch, end))
                    return Failed;
                ++m_p; // closing quote
                const qsizetype kept = nameOf(m_scratch);
                if (kept >= 0 && freeSlot && m_names[kept].bytes.isNull()) {
                    m_names[kept].bytes = bytes;
                    freeSlot->name = quint32(kept + 1);
                }
                return kept;
            }
            m_scratch.resize(0);
            if (!parseString(m_scratch))
                return Failed;
            return nameOf(m_scratch);
        } else {
            if (plainString()) {
                const QStringView text(start, m_p - 1 - start);
                return expected >= 0 && m_names[expected].text == text ? expected : nameOf(text);
            }
            m_scratch.resize(0);
            if (!parseString(m_scratch))
                return Failed;
            return nameOf(m_scratch);
        }
    }

    // The kept name whose field (its text or its bytes) is key, searched in the table of that field;
    // -1 when none, with the free slot where it would go (nullptr: its slots are all taken).
    template <typename Field, typename Key>
    qsizetype findName(std::vector<Slot> &table, Field Name::*field, Key key, Slot *&freeSlot)
    {
        const std::size_t hash = JsonNameHash()(key);
        const quint32 high = quint32(quint64(hash) >> 32);
        for (std::size_t k = 0; k < ProbeLimit; ++k) {
            Slot &slot = table[(hash + k) & m_slotMask];
            if (slot.name == 0) {
                slot.hash = high; // for the name that may take it
                freeSlot = &slot;
                return -1;
            }
            if (slot.hash == high && m_names[slot.name - 1].*field == key)
                return slot.name - 1;
        }
        return -1;
    }

    // The kept name of this text, kept now if it can be; else NotKept, with the text in
    // m_unkeptName.
    qsizetype nameOf(QStringView text)
    {
        Slot *freeSlot = nullptr;
        if (const qsizetype known = findName(m_textSlots, &Name::text, text, freeSlot); known >= 0)
            return known;
        if (!freeSlot || m_names.size() >= NameLimit) {
            m_unkeptName = text.toString();
            return NotKept;
        }
        m_names.push_back(Name{text.toString(), 0, 0, {}});
        freeSlot->name = quint32(m_names.size());
        return qsizetype(m_names.size()) - 1;
    }

    // One well-formed UTF-8 sequence of two to four bytes at m_p, before stop, written as UTF-16 at
    // out, which moves past it.
    bool utf8Sequence(char16_t *&out, const Char *stop)
    {
        const uchar lead = *m_p;
        int trail = 0;
        char32_t c = 0;
        uchar low = 0x80, high = 0xbf; // the range of the first trailing byte
        if (lead >= 0xc2 && lead <= 0xdf) {
            trail = 1;
            c = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            trail = 2;
            c = lead & 0x0f;
            if (lead == 0xe0)
                low = 0xa0; // not overlong
            else if (lead == 0xed)
                high = 0x9f; // not a surrogate
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            trail = 3;
            c = lead & 0x07;
            if (lead == 0xf0)
                low = 0x90; // not overlong
            else if (lead == 0xf4)
                high = 0x8f; // not beyond U+10FFFF
        } else {
            return false;
        }
        if (stop - m_p <= trail)
            return false;
        for (int k = 1; k <= trail; ++k) {
            const uchar b = m_p[k];
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xbf))
                return false;
            c = (c << 6) | (b & 0x3f);
        }
        m_p += trail + 1;
        if (c >= 0x10000) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = char16_t(c);
        }
        return true;
    }

    // A run of characters up to the next quote, backslash or control character, appended to out:
    // UTF-16 units as they are, or UTF-8 decoded straight into place. False on ill-formed UTF-8 or
    // UTF-16.
    bool appendRun(QString &out)
    {
        if constexpr (Utf8) {
            const Char *stop = m_p;
            while (stop != m_end && *stop != '"' && *stop != '\\' && *stop >= 0x20)
                ++stop;
            return appendUtf8(out, stop);
        } else {
            for (;;) {
                const Char *run = m_p;
                while (m_p != m_end && isPlain(*m_p))
                    ++m_p;
                out.append(QStringView(run, m_p - run));
                if (m_p == m_end || !QChar::isSurrogate(*m_p))
                    return true;
                // Raw UTF-16 in the text must be well formed too.
                if (!QChar::isHighSurrogate(*m_p) || m_end - m_p < 2 || !QChar::isLowSurrogate(m_p[1]))
                    return false;
                out.append(QStringView(m_p, 2));
                m_p += 2;
            }
        }
    }

    // In UTF-8, the bytes from m_p to stop (none of them a quote, backslash or control character)
    // decoded and appended to out; they take at most as many UTF-16 units as bytes. False on
    // ill-formed UTF-8.
    bool appendUtf8(QString &out, const Char *stop)
    {
        const qsizetype start = out.size();
        out.resize(start + (stop - m_p));
        char16_t *begin = reinterpret_cast<char16_t *>(out.data());
        char16_t *to = begin + start;
        while (m_p != stop) {
            if (*m_p < 0x80)
                *to++ = *m_p++;
            else if (!utf8Sequence(to, stop))
                return false;
        }
        out.resize(to - begin);
        return true;
    }

    // Any string, escapes and all.
    bool parseString(QString &out)
    {
        ++m_p; // opening quote
        while (m_p != m_end) {
            if (!appendRun(out))
                return false;
            if (m_p == m_end)
                return false;
            const Char c = *m_p;
            if (c == u'"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            ++m_p; // the backslash
            if (m_p == m_end)
                return false;
            const Char e = *m_p++;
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
        const Char *start = m_p;
        while (m_p != m_end) {
            const Char c = *m_p;
            if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E')
                ++m_p;
            else
                break;
        }
        if (m_p == start)
            return false;
        if constexpr (Utf8)
            out = JsonTextAccess::number(reinterpret_cast<const char *>(start), m_p - start);
        else
            out = JsonValue::fromNumberText(QStringView(start, m_p - start));
        return out.isNumber();
    }

    const Char *m_p;
    const Char *m_end;
    QString m_scratch; // a string's characters while it is read, when they are not the text's own
    std::vector<Name> m_names; // the kept names
    // The kept names' slots by their text, and in UTF-8 by their bytes; 2 * NameLimit at most,
    // sized by the names the first pass counted.
    std::vector<Slot> m_textSlots;
    std::vector<Slot> m_byteSlots;
    std::size_t m_slotMask = 0;
    quint64 m_members = 0; // counted by the first pass
    QString m_unkeptName;
    qsizetype m_firstName = -1; // the kept name that last began an object
    quint64 m_objects = 0;
    std::vector<Restore> m_restore; // names taken by the open objects' members, innermost last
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
        case JsonValue::Type::String: {
            char16_t buffer[JsonTextAccess::InlineCapacity];
            writeString(JsonTextAccess::stringView(value, buffer));
            return true;
        }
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
    return Reader<char16_t>(reinterpret_cast<const char16_t *>(text.utf16()), text.size()).document();
}

std::optional<JsonValue> jsonValueFromUtf8(const QByteArray &utf8)
{
    // The bytes are read as they are; invalid UTF-8 is refused, not replaced. A leading byte order
    // mark is dropped.
    const uchar *bytes = reinterpret_cast<const uchar *>(utf8.constData());
    qsizetype size = utf8.size();
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) {
        bytes += 3;
        size -= 3;
    }
    if (size == 0)
        return std::nullopt;
    return Reader<uchar>(bytes, size).document();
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
