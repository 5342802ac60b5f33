/*
 * Tests the JSON reader, writer and value types of QvJsonUtility as one Qt Test class. Each
 * private slot is a test, and a slot named X_data fills the rows that X then fetches with QFETCH.
 * Many tests go from text through jsonValueFromString or jsonValueFromUtf8 to a JsonValue, then
 * back to text through jsonValueFromObject, and check that the round trip gives the same value and
 * the same compact text. Helpers in the anonymous namespace build deeply nested values and values
 * of many small arrays, and sample the heap. The memory tests read the heap around a call directly
 * or inside HeapPeak scopes. The two toString overloads let QCOMPARE print JsonValue results when
 * a check fails.
 */
#include "heappeak.h"
#include "jsontestutil.h"
#include "jsonvalue.h"
#include "qvjsonutility.h"
#include "repeatedanswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // AddressSanitizer's allocator
#else
#include <malloc.h>
#endif

using namespace QvJsonUtility;

namespace {

// Bytes the program holds on the heap now.
qint64 allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // mallinfo2 is glibc's: uordblks counts bytes in use in ordinary blocks and hblkhd bytes in
    // blocks mapped on their own, so the sum also covers large allocations. Only the difference of
    // two readings is used, so whatever the program already held cancels out.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// Puts depth copies of open before inner and depth copies of close after it. For example,
// nested(2, "[", "", "]") gives "[[]]". With "[{\"k\":" as open, each step adds two levels.
QString nested(int depth, const QString &open, const QString &inner, const QString &close)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

// Each pass wraps the value built so far in a new array, so the innermost array is made first.
// Depth 1 gives [] and depth 3 gives [[[]]]. A depth of 0 or less still gives one empty array.
JsonValue nestedArrays(int depth)
{
    JsonValue v = JsonValue::Array{};
    for (int i = 1; i < depth; ++i)
        v = JsonValue::Array{v};
    return v;
}

// A text with many small arrays: a chain of 400 one-element arrays, small arrays inside objects
// inside small arrays and the other way round, long strings and empty arrays in small arrays.
JsonValue manySmallArrays()
{
    // Each round adds two elements: element 2i is [[i,text],[[i],inner],[]] and element 2i+1 is
    // the object inner. The 300 rounds fill indices 0 to 599, and the chain then sits at 600. The
    // tests address elements by these indices, so changing the counts moves them.
    JsonValue::Array records;
    for (int i = 0; i < 300; ++i) {
        // The number keeps every string distinct, so a copy that picked up a neighbour's string
        // would compare unequal.
        const QString text = QString("a string too long to keep inline %1").arg(i);
        // inner is {"k":[i,[text]]}: an array inside an object inside an array, with the string
        // one level deeper still.
        const JsonValue inner = JsonObject{{"k", JsonValue::Array{i, JsonValue::Array{text}}}};
        records.append(JsonValue::Array{JsonValue::Array{i, text}, JsonValue::Array{JsonValue::Array{i}, inner},
                                        JsonValue::Array{}});
        records.append(inner);
    }
    // Index 600 holds 400 levels, below the 512-level limit that the reader and writer keep.
    records.append(nestedArrays(400));
    return records;
}

// The value at a path of indices: of an array's elements, or of an object's members in order.
JsonValue elementAt(const JsonValue &value, const QList<int> &path)
{
    // Starts from a copy of value and steps into one child per index. Objects are indexed by
    // member position, not by key, so {1,0} on manySmallArrays() takes element 1 (the object of
    // round 0) and then the value of its first member, [0,[text]].
    JsonValue v = value;
    for (const int i : path)
        v = v.isObject() ? v.toObject().members()[i].second : v.at(i);
    return v;
}

} // namespace

// Written, the value reads back as itself, and writing that gives the same text again.
void verifyReadsBack(const JsonValue &read, const QString &source = QString())
{
    // Three steps: write the value, read that text, then write the value read and compare the two
    // texts. The written form must therefore be a fixed point, not just equal in value. source is
    // used only in failure messages, to name the input that produced read.
    const std::optional<QString> written = jsonValueFromObject(read);
    QVERIFY2(written.has_value(), qPrintable(source));
    const std::optional<JsonValue> again = jsonValueFromString(*written);
    QVERIFY2(again.has_value(), qPrintable(source + " written as " + *written));
    QVERIFY2(*again == read, qPrintable(source + " written as " + *written));
    QCOMPARE(jsonValueFromObject(*again), written);
}

// QTest calls this to print a JsonValue when QCOMPARE fails. The value is wrapped in an array
// because the writer refuses a scalar at the top level (see writerRefuses). A value it still
// cannot write prints as <not writable>. QTest frees the returned string, which qstrdup allocates
// with new[].
char *toString(const JsonValue &v)
{
    const std::optional<QString> text = jsonValueFromObject(JsonValue::Array{v});
    return qstrdup(text ? text->toUtf8().constData() : "<not writable>");
}

// The same for the readers' optional results: an empty optional prints as <nothing>, so a refusal
// is told apart from a value.
char *toString(const std::optional<JsonValue> &v)
{
    return v ? toString(*v) : qstrdup("<nothing>");
}

// QTest runs each private slot in declaration order, and for a slot X with an X_data slot it runs
// X once per row that X_data adds.
class TestJson : public QObject
{
    Q_OBJECT

private slots:
    // Every reader rule: a valid text reads and writes back in compact form; an invalid one gives
    // nothing at all.
    void reader_data()
    {
        // Each row gives a text and the compact text it must be written as. Rows whose two texts
        // are equal expect the reader to change nothing but whitespace.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written"); // null: the text must be refused

        // A null QString marks a refused row. reader() tests isNull, so an empty string here would
        // instead expect an empty written text.
        const QString refused;
        // Valid texts
        QTest::newRow("empty object") << "{}"
                                      << "{}";
        QTest::newRow("empty array") << "[]"
                                     << "[]";
        QTest::newRow("whitespace between tokens") << " \t\r\n{ \"a\" : [ 1 , true , null ] }\n "
                                                   << "{\"a\":[1,true,null]}";
        QTest::newRow("member order kept") << "{\"z\":1,\"a\":2,\"m\":3}"
                                           << "{\"z\":1,\"a\":2,\"m\":3}";
        // The later value replaces the earlier one but keeps its position: a:1,b:2,a:3 is written
        // as a:3,b:2, not as b:2,a:3.
        QTest::newRow("duplicate key, last wins in place") << "{\"a\":1,\"b\":2,\"a\":3}"
                                                           << "{\"a\":3,\"b\":2}";
        // Duplicates at every depth. Inside b, the last a (3) would win, but the outer b is itself
        // replaced by 6 and the outer a by 4. Nothing of the nested object is left, and c stays
        // third.
        QTest::newRow("duplicate keys inside and around nested objects")
            << "{\"a\":1,\"b\":{\"a\":2,\"b\":[{\"a\":0,\"a\":5}],\"a\":3},\"c\":{},\"a\":4,\"b\":6}"
            << "{\"a\":4,\"b\":6,\"c\":{}}";
        // Sibling objects reuse the same names in different orders. The second object's x takes
        // the value 5 in its first position, and no order carries over from one object to the
        // next.
        QTest::newRow("names shared by sibling objects")
            << "[{\"id\":1,\"x\":2},{\"x\":3,\"id\":4,\"x\":5},{\"id\":6}]"
            << "[{\"id\":1,\"x\":2},{\"x\":5,\"id\":4},{\"id\":6}]";
        QTest::newRow("escaped duplicate key") << "{\"ab\":1,\"a\\u0062\":2}"
                                               << "{\"ab\":2}";
        // A name first seen with an escape is kept without its bytes; the empty name is never it.
        QTest::newRow("empty name after an escaped name") << "[{\"a\":1,\"\\u0062\":2},{\"a\":1,\"\":3}]"
                                                          << "[{\"a\":1,\"b\":2},{\"a\":1,\"\":3}]";
        // Here b appears unescaped in the second object after the empty name. It must stay a
        // separate member from "" and be written as b.
        QTest::newRow("empty name, then the escaped name unescaped")
            << "[{\"a\":1,\"\\u0062\":2},{\"a\":1,\"\":3,\"b\":4}]"
            << "[{\"a\":1,\"b\":2},{\"a\":1,\"\":3,\"b\":4}]";
        QTest::newRow("empty name first, after an object that began with an escaped name")
            << "[{\"\\u0062\":1},{\"\":2},{\"b\":3,\"\":4}]"
            << "[{\"b\":1},{\"\":2},{\"b\":3,\"\":4}]";
        // A name made of the single character U+0000 and the empty name are different keys, and
        // both survive in the third object.
        QTest::newRow("empty name after \\u0000")
            << "[{\"a\":1,\"\\u0000\":2},{\"a\":1,\"\":3},{\"a\":1,\"\\u0000\":4,\"\":5}]"
            << "[{\"a\":1,\"\\u0000\":2},{\"a\":1,\"\":3},{\"a\":1,\"\\u0000\":4,\"\":5}]";
        // Four objects with three names in the same order. The middle name goes from escaped b to
        // "" and back, and each object must keep its own middle name.
        QTest::newRow("empty name repeated across objects of one shape, after an escaped name")
            << "[{\"a\":1,\"\\u0062\":2,\"c\":3},{\"a\":4,\"\":5,\"c\":6},{\"a\":7,\"\":8,\"c\":9},"
               "{\"a\":10,\"\\u0062\":11,\"c\":12}]"
            << "[{\"a\":1,\"b\":2,\"c\":3},{\"a\":4,\"\":5,\"c\":6},{\"a\":7,\"\":8,\"c\":9},"
               "{\"a\":10,\"b\":11,\"c\":12}]";
        // The escaped solidus reads as a plain / and is written unescaped. The other escapes are
        // written back in their short forms.
        QTest::newRow("escapes") << "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]"
                                 << "[\"\\\"\\\\/\\b\\f\\n\\r\\t\"]";
        // Non-ASCII characters are written raw, while U+0000 stays escaped because the writer
        // escapes every control character.
        QTest::newRow("unicode escapes") << "[\"\\u5F20\\u0041\\u00e9\\u0000\"]"
                                         << "[\"张Aé\\u0000\"]";
        QTest::newRow("surrogate pair") << "[\"\\ud83d\\ude00\"]"
                                        << "[\"😀\"]";
        // Strings near twelve UTF-16 units: twelve and thirteen letters, one with an escape at
        // each end, and one that mixes Chinese characters with a surrogate pair.
        QTest::newRow("strings about 12 units long")
            << "[\"abcdefghijkl\",\"abcdefghijklm\",\"\\u00e9bcdefghijk\\n\",\"张三的店张三的店张三的店😀\"]"
            << "[\"abcdefghijkl\",\"abcdefghijklm\",\"ébcdefghijk\\n\",\"张三的店张三的店张三的店😀\"]";
        QTest::newRow("raw non-ASCII") << "[\"张三/李四 😀\"]"
                                       << "[\"张三/李四 😀\"]";
        // Numbers are kept as normalised text: -0 becomes 0, 1.50 loses its trailing zero and
        // -1.5e3 is written as -1500.
        QTest::newRow("numbers") << "[0,-0,1.50,-1.5e3,1E2,2.5e-3,10000,0.000001]"
                                 << "[0,0,1.5,-1500,100,0.0025,10000,0.000001]";
        // An exponent of magnitude exactly 1000 is accepted. A plus sign after E is dropped and
        // the fraction trimmed, as in -2.50e-1000 to -2.5e-1000.
        QTest::newRow("exponent at the bound") << "[1e-1000,1E+1000,-2.50e-1000]"
                                               << "[1e-1000,1e1000,-2.5e-1000]";
        // Digits beyond a double's precision and beyond 64 bits come back unchanged, so these
        // values are not rounded through double or qint64.
        QTest::newRow("long exact numbers") << "[123456789012.345678,12345678901234567890]"
                                            << "[123456789012.345678,12345678901234567890]";
        QTest::newRow("literals") << "[true,false,null]"
                                  << "[true,false,null]";
        QTest::newRow("nested") << "{\"a\":{\"b\":[{},[],{\"c\":\"\"}]}}"
                                << "{\"a\":{\"b\":[{},[],{\"c\":\"\"}]}}";

        // Top level and trailing text
        QTest::newRow("empty text") << "" << refused;
        QTest::newRow("only whitespace") << "  \n" << refused;
        // Only an object or an array is accepted at the top level. Scalars that are valid JSON
        // values elsewhere are refused here.
        QTest::newRow("top-level null") << "null" << refused;
        QTest::newRow("top-level number") << "10000" << refused;
        QTest::newRow("top-level string") << "\"ok\"" << refused;
        QTest::newRow("top-level true") << "true" << refused;
        // A text that is not JSON at all, such as an error page from a server.
        QTest::newRow("HTML error page")
            << "<html><body><h1>500 Internal Server Error</h1></body></html>" << refused;
        // Only whitespace may follow the value; one stray character refuses the whole text.
        QTest::newRow("trailing garbage") << "{\"errcode\":10000}x" << refused;
        QTest::newRow("two values") << "[1][2]" << refused;
        QTest::newRow("extra bracket") << "[]]" << refused;
        QTest::newRow("unclosed array") << "[1,2" << refused;
        QTest::newRow("unclosed object") << "{\"a\":1" << refused;
        QTest::newRow("unclosed string") << "[\"abc]" << refused;
        // U+FEFF is not whitespace to the UTF-16 reader. The UTF-8 reader skips a leading byte
        // order mark instead (see utf8Input), so reader() does not check this row on the UTF-8
        // side.
        QTest::newRow("byte order mark in text") << QChar(0xFEFF) + QString("[]") << refused;
        // Only space, tab, CR and LF count as whitespace between tokens.
        QTest::newRow("non-breaking space") << "[\u00A01]" << refused;
        // Structure
        QTest::newRow("trailing comma in array") << "[1,2,]" << refused;
        QTest::newRow("trailing comma in object") << "{\"a\":1,}" << refused;
        QTest::newRow("leading comma") << "[,1]" << refused;
        QTest::newRow("missing comma") << "[1 2]" << refused;
        QTest::newRow("missing colon") << "{\"a\" 1}" << refused;
        QTest::newRow("unquoted key") << "{a:1}" << refused;
        QTest::newRow("number key") << "{1:1}" << refused;
        QTest::newRow("single quotes") << "['a']" << refused;
        // JSON has no comments, so a comment between tokens refuses the text.
        QTest::newRow("comment") << "[1/*x*/]" << refused;
        QTest::newRow("misspelt literal") << "[tru]" << refused;
        QTest::newRow("capital literal") << "[True]" << refused;
        // Numbers
        QTest::newRow("leading zero") << "[01]" << refused;
        QTest::newRow("negative leading zero") << "[-01]" << refused;
        QTest::newRow("leading plus") << "[+1]" << refused;
        QTest::newRow("bare minus") << "[-]" << refused;
        QTest::newRow("no fraction digits") << "[1.]" << refused;
        QTest::newRow("no integer digits") << "[.5]" << refused;
        QTest::newRow("no exponent digits") << "[1e]" << refused;
        QTest::newRow("exponent sign only") << "[1e+]" << refused;
        QTest::newRow("hex number") << "[0x10]" << refused;
        QTest::newRow("NaN") << "[NaN]" << refused;
        QTest::newRow("Infinity") << "[-Infinity]" << refused;
        // The exponent bound is 1000 in either direction; 1e1001 and 1E-1001 are one past it.
        QTest::newRow("exponent past the bound") << "[1e1001]" << refused;
        QTest::newRow("negative exponent past the bound") << "[1E-1001]" << refused;
        // An exponent too long for any integer type must be refused rather than wrapped around to
        // a small value that would pass.
        QTest::newRow("huge exponent") << "[1e999999999999999999999999]" << refused;
        // Strings
        QTest::newRow("raw newline in string") << "[\"a\nb\"]" << refused;
        QTest::newRow("raw tab in string") << "[\"a\tb\"]" << refused;
        // A raw tab after the first eight letters, and inside a name of more than sixteen letters,
        // is caught wherever it falls in the reader's eight-byte runs.
        QTest::newRow("raw tab after 8 letters") << "[\"abcdefgh\tb\"]" << refused;
        QTest::newRow("raw tab in a long name") << "[{\"abcdefghijklmnop\tb\":1}]" << refused;
        QTest::newRow("raw NUL in string") << QString("[\"a") + QChar(0) + "\"]" << refused;
        QTest::newRow("unknown escape") << "[\"\\x41\"]" << refused;
        QTest::newRow("short unicode escape") << "[\"\\u12\"]" << refused;
        QTest::newRow("bad hex digit") << "[\"\\u12g4\"]" << refused;
        // Surrogates must come as an escaped high one followed by an escaped low one; every other
        // arrangement stands for no character.
        QTest::newRow("lone high surrogate") << "[\"\\ud800\"]" << refused;
        QTest::newRow("lone low surrogate") << "[\"\\udc00\"]" << refused;
        QTest::newRow("high surrogate then letter") << "[\"\\ud800x\"]" << refused;
        QTest::newRow("high surrogate then non-low escape") << "[\"\\ud800\\u0041\"]" << refused;
        QTest::newRow("two high surrogates") << "[\"\\ud800\\ud800\"]" << refused;
        QTest::newRow("reversed pair") << "[\"\\ude00\\ud83d\"]" << refused;
        // A raw lone surrogate in UTF-16 input is refused just as an escaped one is.
        QTest::newRow("raw lone surrogate") << QString("[\"") + QChar(0xD800) + "\"]" << refused;
    }

    // Refused rows check both readers. Valid rows check the written text, that reading it back
    // gives the same value, and that the UTF-8 form of the source does too.
    void reader()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const std::optional<JsonValue> value = jsonValueFromString(text);
        // For a refused row, both readers must give nothing. The UTF-8 check runs only when the
        // text survives toUtf8 unchanged, which fails for a lone surrogate, and skips a leading
        // U+FEFF that the UTF-8 reader would pass over.
        if (written.isNull()) {
            QVERIFY(!value.has_value());
            // The same text as UTF-8 (when it has a UTF-8 form; a byte order mark is skipped there).
            if (QString::fromUtf8(text.toUtf8()) == text && !text.startsWith(QChar(0xFEFF)))
                QVERIFY(!jsonValueFromUtf8(text.toUtf8()).has_value());
            return;
        }
        QVERIFY(value.has_value());
        // value_or gives a text that no row expects, so a writer refusal fails the comparison with
        // a readable message.
        QCOMPARE(jsonValueFromObject(*value).value_or("<refused>"), written);
        // The written text reads back as the same value.
        QCOMPARE(jsonValueFromString(written), value);
        // Every valid row has a UTF-8 form, so the byte reader must agree with the UTF-16 one.
        QCOMPARE(jsonValueFromUtf8(text.toUtf8()), value);
    }

    // Byte inputs that only the UTF-8 reader sees. Malformed sequences in strings or names must
    // refuse the whole text. Well-formed multibyte characters, a name repeated across objects and
    // a leading byte order mark must read.
    void utf8Input_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Chinese") << QByteArray("[\"\xe5\xbc\xa0\"]") << true;
        QTest::newRow("byte order mark skipped") << QByteArray("\xef\xbb\xbf{\"a\":1}") << true;
        QTest::newRow("lone continuation byte") << QByteArray("[\"\x80\"]") << false;
        QTest::newRow("overlong slash") << QByteArray("[\"\xc0\xaf\"]") << false;
        QTest::newRow("encoded surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << false;
        QTest::newRow("truncated sequence") << QByteArray("[\"\xe5\xbc") << false;
        QTest::newRow("Latin-1 byte") << QByteArray("[\"caf\xe9\"]") << false;
        QTest::newRow("four-byte sequence") << QByteArray("[\"\xf0\x9f\x98\x80\"]") << true;
        QTest::newRow("beyond U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << false;
        // The same non-ASCII name in two sibling objects, read as UTF-8 both times.
        QTest::newRow("Chinese name, twice") << QByteArray("[{\"\xe5\xbc\xa0\":1},{\"\xe5\xbc\xa0\":2}]") << true;
        QTest::newRow("overlong name") << QByteArray("{\"\xc0\xaf\":1}") << false;
        // The name starts with an escape, so the bad bytes follow an escaped part of the name and
        // must still be caught.
        QTest::newRow("overlong name, escaped") << QByteArray("{\"\\n\xc0\xaf\":1}") << false;
    }

    void utf8Input()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(jsonValueFromUtf8(bytes).has_value(), valid);
    }

    // Each row gives fromNumberText's input and the text that both numberText and text must
    // return. A null second column means the input is not a number and the value must be
    // undefined.
    void numberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised"); // null: not a number
        QTest::newRow("integer") << "10000"
                                 << "10000";
        QTest::newRow("trailing fraction zero") << "12.50"
                                                << "12.5";
        QTest::newRow("all-zero fraction") << "7.000"
                                           << "7";
        QTest::newRow("exponent") << "1E2"
                                  << "100";
        QTest::newRow("exponent with plus") << "1e+2"
                                            << "100";
        // Every zero, signed or with any exponent, normalises to 0.
        QTest::newRow("negative zero") << "-0"
                                       << "0";
        QTest::newRow("negative zero fraction") << "-0.0e5"
                                                << "0";
        QTest::newRow("small plain") << "0.000001"
                                     << "0.000001";
        QTest::newRow("small exponent") << "1e-7"
                                        << "0.0000001";
        QTest::newRow("fraction and exponent") << "-1.5e3"
                                               << "-1500";
        // The exponent moves the decimal point within the digits: 12345e-2 is 123.45, and 100e-2
        // sheds its trailing zeros to become 1.
        QTest::newRow("exponent moves point inside") << "12345e-2"
                                                     << "123.45";
        QTest::newRow("exponent strips zeros") << "100e-2"
                                               << "1";
        QTest::newRow("leading zeros of exponent") << "5e0002"
                                                   << "500";
        QTest::newRow("zero with exponent") << "0e999"
                                            << "0";
        QTest::newRow("beyond double precision") << "0.1000000000000000055511151231257827"
                                                 << "0.1000000000000000055511151231257827";
        QTest::newRow("beyond 64 bits") << "-123456789012345678901234567890"
                                        << "-123456789012345678901234567890";
        // fromNumberText applies the full JSON number grammar and allows no whitespace around the
        // number.
        QTest::newRow("leading zero") << "01" << QString();
        QTest::newRow("plus") << "+1" << QString();
        QTest::newRow("blank") << " 1" << QString();
        QTest::newRow("empty") << "" << QString();
        // The same exponent bound as the reader.
        QTest::newRow("exponent too large") << "1e1001" << QString();
        // A plain form longer than the exponent form by more than 20 characters gives way to it, so
        // that a number's text stays about as long as its digits.
        QTest::newRow("23 zeros stay plain") << "1e23"
                                             << "1" + QString(23, '0');
        QTest::newRow("24 zeros take the exponent") << "1e24"
                                                    << "1e24";
        // -5 followed by 30 zeros is 32 characters against 5 for -5e30, so the exponent form wins
        // even though the source was plain.
        QTest::newRow("plain source of many zeros") << "-5" + QString(30, '0') << "-5e30";
        // 123.4500e30 is 1.2345e32. Written plainly it would take 33 characters, 24 more than
        // 1.2345e32, so the exponent form is used, with the point after the first digit.
        QTest::newRow("exponent form of several digits") << "123.4500e30"
                                                         << "1.2345e32";
        // 1e-21 written plainly is "0.", twenty zeros and 1: 23 characters against 5, only 18
        // more, so it stays plain. 1e-24 written plainly is 26 characters, 21 more.
        QTest::newRow("small stays plain") << "1e-21"
                                           << "0." + QString(20, '0') + "1";
        QTest::newRow("smaller takes the exponent") << "0.0000000001e-14"
                                                    << "1e-24";
        // Here the plain form (32 characters) is shorter than the exponent form (35), so the plain
        // form stays.
        QTest::newRow("long digits stay plain") << "1.234567890123456789012345678901e20"
                                                << "123456789012345678901.2345678901";
    }

    void numberText()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalised);
        // Both numberText and text are compared with the same normalised string, so text() of a
        // number is its number text.
        const JsonValue v = JsonValue::fromNumberText(text);
        if (normalised.isNull()) {
            QVERIFY(v.isUndefined());
            return;
        }
        QVERIFY(v.isNumber());
        QCOMPARE(v.numberText(), normalised);
        QCOMPARE(v.text(), normalised);
    }

    // Doubles take the shortest text that reads back as the same double, written plainly.
    void numberFromDouble_data()
    {
        // A double is written as the shortest text that reads back to the same double. So 0.1
        // stays 0.1, and one third keeps sixteen digits.
        QTest::addColumn<double>("d");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.1") << 0.1 << "0.1";
        QTest::newRow("one third") << 1.0 / 3 << "0.3333333333333333";
        QTest::newRow("whole") << 123.0 << "123";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("tiny") << 1e-7 << "0.0000001";
        // 1e21 is written plainly: 22 characters against 4 for 1e21, 18 more, within the 20 that
        // the number rule allows.
        QTest::newRow("large") << 1e21 << "1000000000000000000000";
        QTest::newRow("money") << 12.5 << "12.5";
    }

    void numberFromDouble()
    {
        QFETCH(double, d);
        QFETCH(QString, text);
        QCOMPARE(JsonValue(d).numberText(), text);
    }

    // Whatever is read writes back to a text that reads as the same value: the exponent bound holds
    // for the value as kept (d.ddd times ten to the N), not for the exponent the text happens to write.
    void numbersReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept"); // null: refused
        const QString refused;
        // 1100E1000 is 1.1e1003, past the bound even though the written exponent is exactly 1000.
        // The reverse happens below: 0.1e1001 is 1e1000 and reads.
        QTest::newRow("1100E1000 is 1.1e1003") << "1100E1000" << refused;
        QTest::newRow("10e1000 is 1e1001") << "10e1000" << refused;
        QTest::newRow("0.1e-1000 is 1e-1001") << "0.1e-1000" << refused;
        QTest::newRow("-25e-1002 is -2.5e-1001") << "-25e-1002" << refused;
        // 1 followed by 1001 zeros is 1e1001 and is refused; with 1000 zeros it is 1e1000 and
        // reads.
        QTest::newRow("1001 plain digits") << "1" + QString(1001, '0') << refused;
        QTest::newRow("1001 places after the point") << "0." + QString(1000, '0') + "1" << refused;
        // A written exponent too large for any integer still leaves the value far past the bound,
        // even after the small fraction pulls it down by four.
        QTest::newRow("huge written exponent, small fraction") << "0.0001e99999999999999999999" << refused;
        QTest::newRow("huge negative written exponent") << "123e-99999999999999999999" << refused;
        QTest::newRow("0.1e1001 is 1e1000") << "0.1e1001"
                                            << "1e1000";
        QTest::newRow("100e998 is 1e1000") << "100e998"
                                           << "1e1000";
        QTest::newRow("1000e-1003 is 1e-1000") << "1000e-1003"
                                               << "1e-1000";
        QTest::newRow("-99.90e999 is -9.99e1000") << "-99.90e999"
                                                  << "-9.99e1000";
        QTest::newRow("1000 plain digits") << "1" + QString(1000, '0') << "1e1000";
        QTest::newRow("1000 places after the point") << "0." + QString(999, '0') + "1" << "1e-1000";
        // Zero has no exponent to bound, so any written exponent reads as 0.
        QTest::newRow("zero with a huge exponent") << "0.000e99999999999999999999"
                                                   << "0";
        QTest::newRow("zero with a huge negative exponent") << "-0e-99999999999999999999"
                                                            << "0";
    }
    void numbersReadBack()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        // The number is wrapped in an array because the reader refuses a bare number at the top
        // level.
        const std::optional<JsonValue> read = jsonValueFromString("[" + text + "]");
        if (kept.isNull()) {
            QVERIFY(!read.has_value());
            // The standalone number check must refuse whatever the reader refuses.
            QVERIFY(JsonValue::fromNumberText(text).isUndefined());
            return;
        }
        QVERIFY(read.has_value());
        QCOMPARE(read->at(0).numberText(), kept);
        // The kept form must itself write and read back unchanged.
        verifyReadsBack(*read);
    }

    // A seeded corpus of generated numbers and documents, weighted towards the bound, the edges of
    // the plain form and long digit runs: every text that reads writes back to itself and reads as
    // the same value.
    void generatedCorpusReadsBack()
    {
        // A fixed seed makes every run generate the same corpus, so a failure can be repeated.
        QRandomGenerator random(20261214);
        // Each digit is a zero one time in three and otherwise any digit from 0 to 9, so runs of
        // zeros are common. leadingNonZero then sets the first digit to 1 to 9, so the integer
        // part never has a leading zero that the grammar refuses.
        const auto digits = [&](int count, bool leadingNonZero) {
            QString d;
            for (int k = 0; k < count; ++k) {
                const bool zeroRun = random.bounded(3) == 0;
                d += QChar(u'0' + (zeroRun ? 0 : random.bounded(10)));
            }
            if (leadingNonZero && !d.isEmpty())
                d[0] = QChar(u'1' + random.bounded(9));
            return d;
        };
        // Builds a number text in parts. It starts with an optional minus. The integer part is 0
        // one time in four, otherwise 1 to 4 or 1 to 40 digits. A fraction is added half the time.
        // An exponent is added three times in four, with e or E, no sign, + or -, and up to two
        // padding zeros.
        const auto number = [&] {
            QString t = random.bounded(2) ? "-" : "";
            t += random.bounded(4) == 0 ? "0" : digits(1 + random.bounded(random.bounded(2) ? 4 : 40), true);
            if (random.bounded(2))
                t += "." + digits(1 + random.bounded(random.bounded(2) ? 4 : 40), false);
            if (random.bounded(4)) {
                t += random.bounded(2) ? "e" : "E";
                const int sign = random.bounded(3);
                t += sign == 0 ? "" : (sign == 1 ? "+" : "-");
                // Half of the exponents fall in 960 to 1039, on both sides of the 1000 bound. The
                // rest fall in 0 to 39 or 0 to 1099.
                const int magnitude =
                    random.bounded(2) ? 960 + random.bounded(80) : random.bounded(random.bounded(2) ? 40 : 1100);
                t += QString(random.bounded(3), '0') + QString::number(magnitude);
            }
            return t;
        };
        // At the end, numbersRead and numbersRefused must each pass 300 of the 3000 rounds, so
        // both sides of the bound are exercised.
        int numbersRead = 0;
        int numbersRefused = 0;
        for (int round = 0; round < 3000; ++round) {
            // Each generated text is well-formed and can fail only on the exponent bound, so the
            // reader and fromNumberText must agree on every one.
            const QString text = number();
            const std::optional<JsonValue> read = jsonValueFromString("[" + text + "]");
            // Counted either way, to check afterwards that both outcomes are common.
            read ? ++numbersRead : ++numbersRefused;
            if (read)
                verifyReadsBack(*read, text);
            // A failed QVERIFY inside verifyReadsBack returns only from that helper, so the loop
            // checks for a failure itself and stops instead of running thousands more rounds.
            if (QTest::currentTestFailed())
                return;
            // The reader and the value's own number check agree.
            QCOMPARE(JsonValue::fromNumberText(text).isNumber(), read.has_value());
        }
        // The corpus exercises both sides of the bound.
        QVERIFY(numbersRead > 300 && numbersRefused > 300);

        // Whole documents: numbers among strings with escapes, literals and nesting.
        const QStringList strings = {"\"\"", "\"张三\\n\\\"店\\\"\"", "\"\\ud83d\\ude00/\\u0001\"",
                                     "\"abcdefghijklmnop\""};
        // Builds a random JSON text. Below depth 7 it picks among number, string, literal, array
        // and object; deeper it picks scalars only, so the recursion ends. Arrays and objects get
        // 0 to 4 parts. Object keys come from k0 to k3, so duplicate keys are common.
        const std::function<QString(int)> value = [&](int depth) -> QString {
            const int pick = random.bounded(depth > 6 ? 3 : 5);
            if (pick == 0)
                return number();
            if (pick == 1)
                return strings.at(random.bounded(int(strings.size())));
            if (pick == 2)
                return QStringList{"true", "false", "null"}.at(random.bounded(3));
            QStringList parts;
            for (int k = random.bounded(5); k > 0; --k)
                parts += pick == 3 ? value(depth + 1)
                                   : QString("\"k%1\" : %2").arg(random.bounded(4)).arg(value(depth + 1));
            return pick == 3 ? "[ " + parts.join(", ") + "]" : "{" + parts.join(",") + " }";
        };
        int documentsRead = 0;
        for (int round = 0; round < 500; ++round) {
            // Two values inside an array, so the top level is always an array even when both
            // values are scalars.
            const QString text = "[" + value(1) + "," + value(1) + "]";
            // A document is refused whenever one of its numbers is past the bound, so only the
            // documents that read are checked.
            if (const std::optional<JsonValue> read = jsonValueFromString(text)) {
                ++documentsRead;
                verifyReadsBack(*read, text);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        // More than 50 of the 500 documents must read, so the document checks are not mostly
        // skipped.
        QVERIFY(documentsRead > 50);
    }

    // A huge exponent is kept, not expanded into a thousand digits.
    void hugeExponentStaysBounded()
    {
        // numberText and text give the same exponent form, and the writer puts out 1e1000 as it is
        // rather than expanding it to a thousand digits.
        const std::optional<JsonValue> v = jsonValueFromString("[1e1000,-9.9E+1000,1e-1000]");
        QVERIFY(v.has_value());
        QCOMPARE(v->at(0).numberText(), "1e1000");
        QCOMPARE(v->at(1).numberText(), "-9.9e1000");
        QCOMPARE(v->at(2).text(), "1e-1000");
        QCOMPARE(jsonValueFromObject(*v).value_or("<refused>"), "[1e1000,-9.9e1000,1e-1000]");
    }

    // Reading an answer costs memory in proportion to its size: 16 MiB (the answer cap) of numbers
    // with huge exponents, held after reading, within a fixed multiple of the answer's bytes; and a
    // long list of small values within a small multiple of what Qt's own reader holds for it.
    void memoryInProportion_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<int>("mebibytes");
        QTest::addColumn<double>("perAnswerByte"); // at most, 0: not bounded by itself
        QTest::addColumn<double>("perQtByte");     // at most, 0: not compared
        // Numbers with huge exponents fill a 16 MiB answer and are bounded to 8 bytes held per
        // answer byte. The small values fill 2 MiB and are bounded to three times what
        // QJsonDocument holds for the same bytes.
        QTest::newRow("1e1000") << QByteArray("1e1000") << 16 << 8.0 << 0.0;
        QTest::newRow("-1.5E-1000") << QByteArray("-1.5E-1000") << 16 << 8.0 << 0.0;
        QTest::newRow("0") << QByteArray("0") << 2 << 0.0 << 3.0;
        QTest::newRow("12.5") << QByteArray("12.5") << 2 << 0.0 << 3.0;
        QTest::newRow("short text") << QByteArray("\"30\"") << 2 << 0.0 << 3.0;
        QTest::newRow("object") << QByteArray("{\"id\":1}") << 2 << 0.0 << 3.0;
    }

    void memoryInProportion()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, mebibytes);
        QFETCH(double, perAnswerByte);
        QFETCH(double, perQtByte);
        // The answer is built by repeatedAnswer from element and a size in bytes. count is then
        // recovered from the answer's length.
        const QByteArray answer = repeatedAnswer(element, qsizetype(mebibytes) * 1024 * 1024);
        // Each element takes its own length plus one byte for its comma or the closing bracket,
        // and the opening bracket takes one more byte. For example, "[0,0,0]" is 7 bytes, and (7 -
        // 1) / (1 + 1) = 3.
        const qsizetype count = (answer.size() - 1) / (element.size() + 1);

        // The heap is sampled just around the read, so the answer's own bytes, allocated earlier,
        // do not count. ours stays alive while it is measured, so the difference is what the value
        // holds.
        qint64 before = allocatedBytes();
        const std::optional<JsonValue> ours = jsonValueFromUtf8(answer);
        const double oursBytes = double(allocatedBytes() - before);
        QVERIFY(ours.has_value());
        QCOMPARE(ours->toArray().size(), count);
        // The last element must equal the same element read on its own, so reaching the right
        // count by misreading the elements would still fail.
        QCOMPARE(ours->at(count - 1), jsonValueFromUtf8("[" + element + "]")->at(0));
        qInfo("%s: %.1f bytes held per answer byte", element.constData(), oursBytes / double(answer.size()));
        // A bound of 0 in the row skips this check, just as a perQtByte of 0 skips the comparison
        // with Qt.
        if (perAnswerByte > 0)
            QVERIFY(oursBytes <= perAnswerByte * double(answer.size()));
        if (perQtByte > 0) {
            before = allocatedBytes();
            // Measured while ours is still held, so only the growth from Qt's reader counts.
            const QJsonDocument qt = QJsonDocument::fromJson(answer);
            const double qtBytes = double(allocatedBytes() - before);
            QCOMPARE(qt.array().size(), count);
            qInfo("%s: %.2f times the bytes Qt's reader holds", element.constData(), oursBytes / qtBytes);
            QVERIFY(oursBytes <= perQtByte * qtBytes);
        }
    }

    // Reading an answer costs memory in proportion to its size at its worst moment, not only in
    // what it keeps: the bytes are read as they are (no decoded copy), and no container is built
    // twice, so the peak heap while the bytes become a value stays within what the value holds
    // afterwards plus the containers' counts; and it stays within ten times the answer, for every
    // shape but one. Answers of one shape each; Qt's reader on the same bytes is shown beside.
    void peakMemoryInProportion_data()
    {
        // Each row is one answer of a single repeated shape, with count as its number of top-level
        // elements or members and the highest peak allowed per answer byte.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("count"); // of the top level's elements or members
        QTest::addColumn<double>("peakPerAnswerByte"); // at most
        // Adds a row named name from a 256 KiB repeatedAnswer of element, with count recovered as
        // in memoryInProportion.
        const auto repeated = [](const char *name, const QByteArray &element, double peak) {
            const QByteArray answer = repeatedAnswer(element, 256 * 1024);
            // "[", then each element with its comma (the last one's is the "]").
            QTest::newRow(name) << answer << int((answer.size() - 1) / (element.size() + 1)) << peak;
        };
        repeated("[0,0,...]", "0", 10.0); // a 16-byte value per 2 answer bytes
        repeated("1e1000", "1e1000", 10.0);
        repeated("small objects", "{\"id\":12,\"name\":\"x\"}", 10.0);
        repeated("long strings", "\"" + QByteArray(200, 'a') + "\"", 10.0);
        // Each array holds one element: its block (a count and the element, 24 bytes) and a byte of
        // count for every 2 answer bytes.
        repeated("deep nesting", QByteArray(500, '[') + '0' + QByteArray(500, ']'), 13.0);
        // 12 bytes a member: its key and value (40 bytes), the key's characters (32) and the key
        // index (24 at most).
        const QByteArray keys = distinctKeysAnswer(2 * 1024 * 1024);
        // count is the answer's bytes, less the opening brace, divided by 12, the bytes each
        // member takes in this answer.
        QTest::newRow("one object of distinct keys") << keys << int((keys.size() - 1) / 12) << 10.0;
    }
    void peakMemoryInProportion()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, count);
        QFETCH(double, peakPerAnswerByte);
        const double bytes = double(answer.size());

        // Both figures are per answer byte. The value dies at the end of the block after the
        // sampling, so held is what the live value keeps.
        double peak = 0;
        double held = 0;
        {
            // peakBytes and heldBytes are read while both the HeapPeak and the value are still in
            // scope.
            HeapPeak heap;
            const std::optional<JsonValue> value = jsonValueFromUtf8(answer);
            peak = double(heap.peakBytes()) / bytes;
            held = double(heap.heldBytes()) / bytes;
            QVERIFY(value.has_value());
            // Adding both sizes lets one count fit either top-level kind. It matches only if
            // converting to the other kind gives an empty container.
            QCOMPARE(value->toArray().size() + value->toObject().size(), count);
        }
        // Qt's figure is reported, never checked. The text stays "refuses it" when QJsonDocument
        // gives a null document for these bytes.
        QString qt = QStringLiteral("refuses it");
        {
            HeapPeak heap;
            const QJsonDocument document = QJsonDocument::fromJson(answer);
            if (!document.isNull())
                qt = QString::number(double(heap.peakBytes()) / bytes, 'f', 1);
        }
        // The check that follows lets the peak exceed held by at most 0.6 per answer byte. The
        // smallest container, [] or {}, takes two answer bytes, so one byte of count per container
        // comes to at most 0.5.
        qInfo("%s: peak %.1f, held %.1f bytes per answer byte (Qt's reader: peak %s; goal %.0f)",
              QTest::currentDataTag(), peak, held, qPrintable(qt), peakPerAnswerByte);
        // The counts are a byte per container, and a container takes two answer bytes at least.
        QVERIFY2(peak <= held + 0.6, qPrintable(QString::number(peak)));
        QVERIFY2(peak <= peakPerAnswerByte, qPrintable(QString::number(peak)));
    }

    void writerEscapesEveryControlCharacter()
    {
        for (char16_t c = 0; c < 0x20; ++c) {
            QString expected;
            switch (c) {
            case u'\b':
                expected = "\\b";
                break;
            case u'\t':
                expected = "\\t";
                break;
            case u'\n':
                expected = "\\n";
                break;
            case u'\f':
                expected = "\\f";
                break;
            case u'\r':
                expected = "\\r";
                break;
            default:
                expected = QString::asprintf("\\u%04x", unsigned(c));
            }
            // Each character sits between a and b inside an array, because the writer refuses a
            // top-level string.
            const JsonValue v = JsonValue::Array{JsonValue(QString("a") + QChar(c) + "b")};
            QCOMPARE(jsonValueFromObject(v).value_or("<refused>"), "[\"a" + expected + "b\"]");
            // ... and reads back as the same character
            QCOMPARE(jsonValueFromString("[\"a" + expected + "b\"]"), v);
        }
    }

    // Each row gives a string and its written form with quotes. writerEscapes uses the same string
    // as both key and value, so both must be escaped alike.
    void writerEscapes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("quotation mark") << "say \"hi\""
                                        << "\"say \\\"hi\\\"\"";
        QTest::newRow("backslash") << "C:\\dir"
                                   << "\"C:\\\\dir\"";
        // JSON allows an escaped solidus, but the writer leaves it plain.
        QTest::newRow("slash unescaped") << "http://a/b"
                                         << "\"http://a/b\"";
        QTest::newRow("Chinese unescaped") << "张三的店"
                                           << "\"张三的店\"";
        QTest::newRow("emoji unescaped") << "😀"
                                         << "\"😀\"";
        // DEL and U+2028 are not control characters in JSON's sense and stay raw.
        QTest::newRow("DEL and U+2028 unescaped") << QString("\x7f\u2028") << QString("\"\x7f\u2028\"");
        QTest::newRow("lower-case hex") << QString("\x1f\x1b") << "\"\\u001f\\u001b\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
        // A null QString is written as the empty string, the same as an empty one.
        QTest::newRow("null text") << QString() << "\"\"";
    }

    void writerEscapes()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        JsonObject o;
        o.insert(value, value); // keys are escaped the same way
        QCOMPARE(jsonValueFromObject(JsonValue(o)).value_or("<refused>"),
                 "{" + written + ":" + written + "}");
    }

    // A lone surrogate (typed or pasted) has no UTF-8 form and the reader refuses it: the writer puts
    // U+FFFD in its place, so that the text signed and the bytes sent say the same, and read back.
    void writerReplacesLoneSurrogates_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        // A high and a low surrogate form one character only in that order. Each unpaired
        // surrogate becomes U+FFFD: in high, low, high, the first two pair and the third is
        // replaced.
        const QChar high(0xD83D), low(0xDE00), replacement(QChar::ReplacementCharacter);
        QTest::newRow("lone high") << QString("a") + high + "b" << QString("\"a") + replacement + "b\"";
        QTest::newRow("lone low") << QString("a") + low << QString("\"a") + replacement + "\"";
        QTest::newRow("high at the end") << QString("ab") + high << QString("\"ab") + replacement + "\"";
        QTest::newRow("reversed pair")
            << QString(low) + high << QString("\"") + replacement + replacement + "\"";
        QTest::newRow("pair kept") << QString(high) + low + high
                                   << QString("\"") + high + low + replacement + "\"";
        QTest::newRow("next to an escape")
            << QString("\n") + high + "\"" << QString("\"\\n") + replacement + "\\\"\"";
    }

    void writerReplacesLoneSurrogates()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        JsonObject o;
        o.insert(value, value);
        const QString text = jsonValueFromObject(JsonValue(o)).value_or("<refused>");
        QCOMPARE(text, "{" + written + ":" + written + "}");
        // The written text must survive UTF-8 unchanged, which is possible only if no lone
        // surrogate is left, and the UTF-8 reader must accept it.
        QCOMPARE(QString::fromUtf8(text.toUtf8()), text);
        QVERIFY(jsonValueFromUtf8(text.toUtf8()).has_value());
    }

    void writerKeepsInsertionOrderAndTypes()
    {
        // Members are written in insertion order. The string "12" stays a string and 1 stays a
        // number. Inserting shop_id again changes its value but not its place.
        JsonObject o;
        o.insert("shop_id", "12");
        o.insert("is_check", true);
        o.insert("is_collect", 1);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Its exact digits in
        // the output show that the qint64 is written as an integer.
        o.insert("page", qint64(9007199254740993));
        o.insert("list", JsonValue::Array{JsonValue(nullptr), JsonValue(false), JsonValue(2.5)});
        o.insert("empty", JsonObject{});
        o.insert("shop_id", "13"); // replaced in place
        QCOMPARE(jsonValueFromObject(JsonValue(o)).value_or("<refused>"),
                 "{\"shop_id\":\"13\",\"is_check\":true,\"is_collect\":1,\"page\":9007199254740993,"
                 "\"list\":[null,false,2.5],\"empty\":{}}");
    }

    // Each row must make the writer return nothing. The rows cover a top-level string, number,
    // null or absent value; an absent member or element; a NaN or infinite double at any depth;
    // and 513 levels.
    void writerRefuses_data()
    {
        QTest::addColumn<JsonValue>("value");
        QTest::newRow("top-level string") << JsonValue("text");
        QTest::newRow("top-level number") << JsonValue(1);
        QTest::newRow("top-level null") << JsonValue(nullptr);
        QTest::newRow("top-level absent") << JsonValue();
        QTest::newRow("absent member") << JsonValue(JsonObject{{"a", 1}, {"b", JsonValue()}});
        QTest::newRow("absent element") << JsonValue(JsonValue::Array{JsonValue(1), JsonValue()});
        QTest::newRow("NaN") << JsonValue(JsonValue::Array{std::numeric_limits<double>::quiet_NaN()});
        QTest::newRow("infinity deep inside") << JsonValue(
            JsonObject{{"a", JsonObject{{"b", JsonValue::Array{-std::numeric_limits<double>::infinity()}}}}});
        QTest::newRow("513 levels") << nestedArrays(513);
    }

    void writerRefuses()
    {
        QFETCH(JsonValue, value);
        QVERIFY(!jsonValueFromObject(value).has_value());
    }

    // 512 levels read and write back; one more level is refused.
    void depthLimit_data()
    {
        // open, inner and close build, through nested(), a text with steps levels of nesting.
        // "arrays in objects" adds two levels per step, so its 256 steps also make 512 levels.
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("steps");
        QTest::newRow("arrays") << "["
                                << ""
                                << "]" << 512;
        QTest::newRow("objects") << "{\"k\":"
                                 << "1"
                                 << "}" << 512;
        QTest::newRow("arrays in objects") << "[{\"k\":"
                                           << "null"
                                           << "}]" << 256;
    }

    void depthLimit()
    {
        QFETCH(QString, open);
        QFETCH(QString, inner);
        QFETCH(QString, close);
        QFETCH(int, steps);
        // At the limit the text reads and writes back unchanged, since it is already compact.
        const QString atLimit = nested(steps, open, inner, close);
        const std::optional<JsonValue> v = jsonValueFromString(atLimit);
        QVERIFY(v.has_value());
        QCOMPARE(jsonValueFromObject(*v).value_or("<refused>"), atLimit);
        // One more level, through either kind of wrapper, is refused. So is writing the value read
        // wrapped in one more array.
        QVERIFY(!jsonValueFromString("[" + atLimit + "]").has_value());
        QVERIFY(!jsonValueFromString("{\"a\":" + atLimit + "}").has_value());
        QVERIFY(!jsonValueFromObject(JsonValue::Array{*v}).has_value());
    }

    void writerDepthLimit()
    {
        // nestedArrays(n) has exactly n levels, so 512 is the deepest the writer accepts.
        QVERIFY(jsonValueFromObject(nestedArrays(512)).has_value());
        QVERIFY(!jsonValueFromObject(nestedArrays(513)).has_value());
    }

    // The reader must stop at the limit instead of recursing on.
    void millionOpeningBrackets()
    {
        // Neither reader may descend a million levels. The UTF-8 text is balanced, so only the
        // depth limit can refuse it.
        QVERIFY(!jsonValueFromString(QString(1000000, '[')).has_value());
        QVERIFY(!jsonValueFromUtf8(QByteArray(1000000, '[') + QByteArray(1000000, ']')).has_value());
    }

    void nullDiffersFromAbsent()
    {
        // A present null and a missing member both count as empty values. Only the null is
        // contained, and the two compare unequal; 0 is not empty.
        const std::optional<JsonValue> v = jsonValueFromString("{\"data\":null,\"id\":0}");
        QVERIFY(v.has_value());
        QVERIFY(v->toObject().contains("data"));
        QVERIFY((*v)["data"].isNull());
        QVERIFY(!v->toObject().contains("message"));
        QVERIFY((*v)["message"].isUndefined());
        QVERIFY((*v)["data"] != (*v)["message"]);
        QVERIFY((*v)["data"].isEmptyValue() && (*v)["message"].isEmptyValue());
        QVERIFY(!(*v)["id"].isEmptyValue());
        // Looking into anything that is not an object or array gives absent values.
        QVERIFY((*v)["data"]["x"].isUndefined());
        // A number has no elements, and [1] has none at index 1 or -1, so each lookup gives an
        // absent value.
        QVERIFY((*v)["id"].at(0).isUndefined());
        QVERIFY(jsonValueFromString("[1]")->at(1).isUndefined());
        QVERIFY(jsonValueFromString("[1]")->at(-1).isUndefined());
    }

    void equality_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        // Objects compare as sets of members, arrays compare in order, numbers by their normalised
        // text, and strings by their characters after unescaping.
        QTest::newRow("member order ignored") << "{\"a\":1,\"b\":[1,2]}"
                                              << "{\"b\":[1,2],\"a\":1}" << true;
        QTest::newRow("element order matters") << "[1,2]"
                                               << "[2,1]" << false;
        QTest::newRow("numbers by value text") << "[1.50,1e2]"
                                               << "[1.5,100]" << true;
        QTest::newRow("strings by their characters")
            << "[\"abc\\u0064\",\"a long text with \\\"escapes\\\"\"]"
            << "[\"abcd\",\"a long text with \\\"escapes\\\"\"]" << true;
        QTest::newRow("short and long strings differ") << "[\"abcdefghijkl\"]"
                                                       << "[\"abcdefghijklm\"]" << false;
        QTest::newRow("number is not text") << "[1]"
                                            << "[\"1\"]" << false;
        QTest::newRow("null is not false") << "[null]"
                                           << "[false]" << false;
        QTest::newRow("extra member") << "{\"a\":1}"
                                      << "{\"a\":1,\"b\":null}" << false;
        QTest::newRow("nested difference") << "{\"a\":{\"b\":\"x\"}}"
                                           << "{\"a\":{\"b\":\"y\"}}" << false;
    }

    void equality()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        // Both directions are checked, so equality must be symmetric.
        QCOMPARE(*jsonValueFromString(a) == *jsonValueFromString(b), equal);
        QCOMPARE(*jsonValueFromString(b) == *jsonValueFromString(a), equal);
    }

    // Strings of every length a value keeps in itself, next to it and beyond, read and written
    // back whole: as given, from UTF-16 text and from UTF-8 bytes.
    void stringsKeepTheirCharacters_data()
    {
        // Row names give lengths in UTF-16 units and the kinds of character; in the emoji row, one
        // character takes two units.
        QTest::addColumn<QString>("string");
        QTest::newRow("empty") << QString("");
        QTest::newRow("6 units") << QString("abcdef");
        QTest::newRow("7 Latin-1") << QString("abcdefg");
        QTest::newRow("12 Latin-1") << QString("café au lait");
        QTest::newRow("13 Latin-1") << QString("abcdefghijklm");
        QTest::newRow("6 Chinese") << QString("张三李四王五");
        QTest::newRow("7 Chinese") << QString("张三李四王五赵");
        QTest::newRow("7 with an emoji") << QString("ab\U0001F600cde");
        QTest::newRow("escapes") << QString("a\"b\\c\nd\te\u0001");
        // A string whose characters do not start its block.
        QString tail = QString("0123456789") + QString("abcdefghijklmnopqrstuvwxyz");
        // Leaves the 26 letters.
        tail.remove(0, 10);
        QTest::newRow("the tail of a string") << tail;
        // QStringLiteral's characters are in static storage, not in an allocated block.
        QTest::newRow("a literal") << QStringLiteral("a literal longer than twelve");
        // The reader looks at eight bytes at a time: a character it must stop at, first, last or
        // inside such a run.
        for (const int at : {0, 7, 8, 9, 16, 17}) {
            // Thirty rows: each special character at offsets 0, 7, 8, 9, 16 and 17, which put it
            // at the start or end of an eight-byte run or just inside the next one, followed by
            // bcdefghij. For example, at 8 a quote gives eight a's, the quote, then bcdefghij.
            for (const QString &special : {QString("\""), QString("\\"), QString("\n"), QString("é"), QString("张")})
                QTest::addRow("%s after %d letters", qPrintable(special), at) << QString(at, 'a') + special + "bcdefghij";
        }
    }

    void stringsKeepTheirCharacters()
    {
        QFETCH(QString, string);
        // Checks toString, equality with a value made from a copy of the string, and a write and
        // read of the string both as an element and as a key whose value is itself.
        const JsonValue value(string);
        QCOMPARE(value.toString(), string);
        QCOMPARE(JsonValue(QString(string)), value);
        const JsonValue array = JsonValue::Array{value, JsonObject{{string, value}}};
        const QString written = jsonValueFromObject(array).value_or("<refused>");
        QCOMPARE(jsonValueFromString(written), array);
        QCOMPARE(jsonValueFromUtf8(written.toUtf8()), array);
        // Looks the member up by the original string, so the key read from UTF-8 must equal it
        // exactly.
        QCOMPARE(jsonValueFromUtf8(written.toUtf8())->at(1)[string].toString(), string);
    }

    // Arrays and objects are shared by their copies until one of them changes.
    void containersShareUntilChanged()
    {
        // After its array copy has been appended to and changed, read is still written as before.
        // Then before keeps three elements while array drops one.
        const JsonValue read = *jsonValueFromString("[1,{\"a\":2}]");
        JsonValue::Array array = read.toArray();
        array.append(3);
        array.replace(0, "one");
        QCOMPARE(jsonValueFromObject(read).value_or("<refused>"), "[1,{\"a\":2}]");
        QCOMPARE(jsonValueFromObject(JsonValue(array)).value_or("<refused>"), "[\"one\",{\"a\":2},3]");
        const JsonValue::Array before = array;
        array.removeAt(1);
        QCOMPARE(before.size(), 3);
        QCOMPARE(array, (JsonValue::Array{"one", 3}));

        // The same holds for objects: inserting b and replacing a in object leaves both read and
        // copy as they were.
        JsonObject object = read.at(1).toObject();
        const JsonObject copy = object;
        object.insert("b", 3);
        object.insert("a", "x");
        QCOMPARE(jsonValueFromObject(read).value_or("<refused>"), "[1,{\"a\":2}]");
        QCOMPARE(jsonValueFromObject(JsonValue(copy)).value_or("<refused>"), "{\"a\":2}");
        QCOMPARE(jsonValueFromObject(JsonValue(object)).value_or("<refused>"), "{\"a\":\"x\",\"b\":3}");

        // A large object's copy keeps its own key index.
        JsonObject large;
        // The copy of a 100-member object keeps its own lookups. After k7 is removed from changed
        // and new added to it, large still finds k7 and not new, and changed the reverse.
        for (int i = 0; i < 100; ++i)
            large.insert(QString("k%1").arg(i), i);
        JsonObject changed = large;
        QVERIFY(changed.remove("k7"));
        changed.insert("new", true);
        QCOMPARE(large.value("k7"), JsonValue(7));
        QVERIFY(large.value("new").isUndefined());
        QVERIFY(changed.value("k7").isUndefined());
        QCOMPARE(changed.value("k99"), JsonValue(99));
        QCOMPARE(changed.value("new"), JsonValue(true));
    }

    // A text of many small arrays reads as it was written, by either reader, and back again.
    void manySmallArraysReadBack()
    {
        // Writes the built value, reads the text with both readers, and compares each result with
        // what was built before the round-trip check.
        const JsonValue expected = manySmallArrays();
        const QString text = *jsonValueFromObject(expected);
        const std::optional<JsonValue> utf16 = jsonValueFromString(text);
        const std::optional<JsonValue> utf8 = jsonValueFromUtf8(text.toUtf8());
        QVERIFY(utf16 && utf8);
        QVERIFY(*utf16 == expected);
        QVERIFY(*utf8 == expected);
        verifyReadsBack(*utf8);
        // Paths through manySmallArrays. {1,0,1,0} goes to element 1 (the object of round 0), its
        // k member [0,[text]], then [text], then the text. {598,1,1,0,1} reaches [text] of round
        // 299.
        QCOMPARE(elementAt(*utf8, {1, 0, 1, 0}).toString(), "a string too long to keep inline 0");
        QCOMPARE(elementAt(*utf8, {598, 1, 1, 0, 1}), JsonValue(JsonValue::Array{"a string too long to keep inline 299"}));
        QCOMPARE(elementAt(*utf8, {600}).toVariant(), nestedArrays(400).toVariant());
    }

    // What is copied out of a document of small arrays (an element, or an array as a handle)
    // outlives the document and every value on the way to it.
    void copiesOutliveTheDocument_data()
    {
        // Paths, in elementAt's terms, to the array whose elements are copied. {0,0} is [0,text]
        // of round 0. {10,1} is [[5],inner] of round 5. {11,0} is the k member [5,[text]] of round
        // 5's object. The last path is twelve levels down the chain.
        QTest::addColumn<QList<int>>("path"); // to the array whose elements are copied
        QTest::newRow("small array") << QList<int>{0, 0};
        QTest::newRow("array of arrays") << QList<int>{10, 1};
        QTest::newRow("array in an object") << QList<int>{11, 0};
        QTest::newRow("deep in a chain") << QList<int>{600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    void copiesOutliveTheDocument()
    {
        QFETCH(QList<int>, path);
        // expected comes from a separately built value, not from the document, so it stays valid
        // after the document is gone.
        const JsonValue expected = elementAt(manySmallArrays(), path);
        // The document is kept in an optional so it can be destroyed at a chosen point with reset.
        std::optional<JsonValue> document = jsonValueFromUtf8(jsonValueFromObject(manySmallArrays())->toUtf8());
        QVERIFY(document);
        JsonValue::Array array;
        QList<JsonValue> elements;
        {
            // The handle and the element copies are taken inside a block, so every temporary on
            // the path to them, including elementAt's intermediate values, is gone before the
            // reset.
            array = elementAt(*document, path).toArray();
            for (const JsonValue &element : array)
                elements.append(element);
        }
        // From here on, only array and elements hold anything of what was read.
        document.reset();
        QCOMPARE(JsonValue(array), expected);
        QCOMPARE(elements.size(), expected.toArray().size());
        for (qsizetype i = 0; i < elements.size(); ++i)
            QCOMPARE(elements[i], expected.at(i));
    }

    // Changing an array of the document through a handle changes the handle's elements only.
    void copyOfSmallArrayChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("append") << 0;
        QTest::newRow("replace") << 1;
        QTest::newRow("removeAt") << 2;
        QTest::newRow("reserve") << 3;
    }
    void copyOfSmallArrayChanges()
    {
        QFETCH(int, change);
        // Applies the row's change to an array: append a nested array, replace element 0, remove
        // element 0, or reserve room and then append.
        const auto apply = [change](JsonValue::Array &array) {
            switch (change) {
            case 0:
                array.append(JsonValue::Array{"new"});
                break;
            case 1:
                array.replace(0, "new");
                break;
            case 2:
                array.removeAt(0);
                break;
            default:
                array.reserve(10);
                array.append(true);
                break;
            }
        };
        const JsonValue built = manySmallArrays();
        const std::optional<JsonValue> document = jsonValueFromUtf8(jsonValueFromObject(built)->toUtf8());
        QVERIFY(document);
        // Element 20 is [[10,text],[[10],inner],[]] of round 10. The same change made to the built
        // copy gives what the document's copy must become.
        JsonValue::Array expected = built.at(20).toArray();
        apply(expected);
        JsonValue::Array changed = document->at(20).toArray();
        // unchanged shares changed's data before the change, so changing one copy must detach it
        // from its sibling handles as well as from the document.
        const JsonValue::Array unchanged = changed;
        apply(changed);
        QCOMPARE(changed, expected);
        QCOMPARE(unchanged, built.at(20).toArray());
        // The document itself must still equal the built value.
        QVERIFY(*document == built);
    }

    // A text of many small arrays that breaks off or goes wrong midway is refused, and what was read
    // of it goes without a leak.
    void brokenSmallArraysLeakNothing_data()
    {
        // Four cut-off prefixes of the written text, one text with an empty element, and one with
        // a wrong closing bracket. Each must be refused by both readers.
        const QByteArray text = jsonValueFromObject(manySmallArrays())->toUtf8();
        QTest::addColumn<QByteArray>("text");
        // A cut at p percent of a text of n bytes keeps its first n * p / 100 bytes.
        for (const int percent : {10, 50, 90, 99})
            QTest::addRow("cut at %d%%", percent) << text.left(text.size() * percent / 100);
        QByteArray extraComma = text;
        // Puts [1,], before the first [[2,, so a trailing comma sits inside the text.
        extraComma.insert(text.indexOf("[[2,"), "[1,],");
        QTest::newRow("empty element") << extraComma;
        QByteArray wrongBracket = text;
        // Searches from the middle of the text for ten closing brackets in a row and turns the
        // first of them into }, which closes an array with a brace.
        wrongBracket[text.indexOf("]]]]]]]]]]", text.size() / 2)] = '}';
        QTest::newRow("wrong bracket in a chain") << wrongBracket;
    }
    void brokenSmallArraysLeakNothing()
    {
        QFETCH(QByteArray, text);
        // The UTF-16 reader gets the same bytes decoded, and both readers must refuse.
        QVERIFY(!jsonValueFromUtf8(text).has_value());
        QVERIFY(!jsonValueFromString(QString::fromUtf8(text)).has_value());
    }

    // Copies may go on other threads than their document.
    void copiesDieOnAnotherThread()
    {
        // Twenty rounds. Each round takes 600 element copies and 600 array handles, then lets
        // another thread clear them while this thread destroys the document, so both threads
        // release shared data at about the same time.
        const QByteArray text = jsonValueFromObject(manySmallArrays())->toUtf8();
        for (int round = 0; round < 20; ++round) {
            std::optional<JsonValue> document = jsonValueFromUtf8(text);
            QVERIFY(document);
            QList<JsonValue> copies;
            QList<JsonValue::Array> arrays;
            for (int i = 0; i < 600; ++i) {
                // round % 2 switches between the first and second element of each top-level value
                // from one round to the next.
                copies.append(document->at(i).at(round % 2));
                arrays.append(document->at(i).toArray());
            }
            std::atomic<bool> go{false};
            // The thread spins on go, so its clears start only once this thread is about to reset
            // the document.
            std::thread other([&] {
                while (!go.load())
                    std::this_thread::yield();
                copies.clear();
                arrays.clear();
            });
            go.store(true);
            document.reset();
            // join comes before the next round because copies and arrays are captured by
            // reference.
            other.join();
        }
    }

    // What is kept of a document holds what it reaches and nothing more: one small array of a long
    // list keeps its own block and string alive, not its neighbours'.
    void keptArrayHoldsOnlyItsOwn()
    {
        // Two thousand arrays, each holding a number and a string long enough not to be kept
        // inline, separated by commas. The last comma is then overwritten with the closing ].
        QByteArray text = "[";
        for (int i = 0; i < 2000; ++i)
            text += "[" + QByteArray::number(i) + ",\"a string too long to keep inline " + QByteArray::number(i) + "\"],";
        text[text.size() - 1] = ']';
        JsonValue::Array kept;
        qint64 held = 0;
        {
            // HeapPeak counts from here. The document lives in the inner block, so held is read
            // after the document is destroyed, when only kept remains.
            HeapPeak heap;
            {
                const std::optional<JsonValue> document = jsonValueFromUtf8(text);
                QVERIFY(document);
                // Element 1000 is [1000,"a string too long to keep inline 1000"].
                kept = document->at(1000).toArray();
            }
            held = heap.heldBytes();
        }
        QCOMPARE(kept, (JsonValue::Array{1000, "a string too long to keep inline 1000"}));
        // A block of two elements (40 bytes) and the string's characters (about 100 bytes).
        QVERIFY2(held < 512, qPrintable(QString::number(held)));
    }

    // Large objects switch to a key index; insertion order, replacement and removal must hold.
    void largeObject()
    {
        // k0 to k99 are inserted, k5 is replaced in place, k0 and k50 are removed, and k0 is
        // inserted again. That gives 100 - 2 + 1 = 99 members, with k1 first and the new k0 last.
        JsonObject o;
        for (int i = 0; i < 100; ++i)
            o.insert(QString("k%1").arg(i), i);
        o.insert("k5", "five");
        QVERIFY(o.remove("k0"));
        QVERIFY(o.remove("k50"));
        // Removing a key that is already gone returns false.
        QVERIFY(!o.remove("k50"));
        o.insert("k0", "back");
        QCOMPARE(o.size(), 99);
        QCOMPARE(o.keys().first(), "k1");
        QCOMPARE(o.keys().last(), "k0");
        QCOMPARE(o.value("k5"), JsonValue("five"));
        QCOMPARE(o.value("k51"), JsonValue(51));
        QVERIFY(o.value("k50").isUndefined());
        // Every other key keeps its value, and its lookup still works after the removals.
        for (int i = 1; i < 100; ++i) {
            if (i != 5 && i != 50)
                QCOMPARE(o.value(QString("k%1").arg(i)).intReading(), i);
        }
        // A read object with a duplicate key among many members.
        QString text = "{";
        // Forty members, m0 to m39, then m3 again. The size stays 40, and m3 keeps position 3 with
        // the later value.
        for (int i = 0; i < 40; ++i)
            text += QString("\"m%1\":%1,").arg(i);
        text += "\"m3\":\"last\"}";
        const JsonObject read = jsonValueFromString(text)->toObject();
        QCOMPARE(read.size(), 40);
        QCOMPARE(read.value("m3"), JsonValue("last"));
        QCOMPARE(read.keys().at(3), "m3");
    }

    // A text of more distinct names than the reader keeps for sharing reads duplicate keys as any
    // other: the last value in the first one's place, in a large object and in small ones.
    void duplicateKeysAmongManyNames_data()
    {
        // Each row sends the same text through one of the two readers.
        QTest::addColumn<bool>("utf8");
        QTest::newRow("UTF-16") << false;
        QTest::newRow("UTF-8") << true;
    }
    void duplicateKeysAmongManyNames()
    {
        QFETCH(bool, utf8);
        QString text = "[{";
        // Ten thousand distinct names, k0 to k9999, in one object, then k9000 and k3 again. The
        // object keeps 10000 members, with the repeated keys in their first places.
        for (int i = 0; i < 10000; ++i)
            text += QString("\"k%1\":%1,").arg(i);
        text += "\"k9000\":\"last\",\"k3\":\"again\"},";
        text += "{\"a\":1,\"s1\":1,\"s2\":2,\"s1\":3,\"a\":4},{\"s\\u0031\":5,\"s1\":6}]";
        const std::optional<JsonValue> v = utf8 ? jsonValueFromUtf8(text.toUtf8()) : jsonValueFromString(text);
        QVERIFY(v);
        const JsonObject large = v->at(0).toObject();
        QCOMPARE(large.size(), 10000);
        QCOMPARE(large.keys().at(9000), "k9000");
        QCOMPARE(large.value("k9000"), JsonValue("last"));
        QCOMPARE(large.value("k3"), JsonValue("again"));
        QCOMPARE(large.value("k9999"), JsonValue(9999));
        QCOMPARE(jsonValueFromObject(v->at(1)), "{\"a\":4,\"s1\":3,\"s2\":2}");
        QCOMPARE(jsonValueFromObject(v->at(2)), "{\"s1\":6}");
    }

    // A service answer read and written again comes out byte for byte (it is already compact).
    void realAnswerRoundTrip()
    {
        // trimmed drops any whitespace around the fixture, because the writer emits none and the
        // comparison is byte for byte.
        const QByteArray bytes = readFixture("json_order_list.json").trimmed();
        const std::optional<JsonValue> v = jsonValueFromUtf8(bytes);
        QVERIFY(v.has_value());
        QCOMPARE(jsonValueFromObject(*v).value_or("<refused>").toUtf8(), bytes);
        const JsonValue first = (*v)["data"]["list"].at(0);
        // order_id has more digits than a qint64 can hold and must come back exactly, as kept
        // text.
        QCOMPARE(first["order_id"].numberText(), "90000000000000012345");
        QCOMPARE(first["actual_amount"].numberText(), "25.5");
        QVERIFY(first["cancel_time"].isNull());
        QCOMPARE(first["receive_name"].toString(), "王先生");
        QCOMPARE((*v)["data"]["pages"].intReading(), 3);
    }

    // Rows give boolReading and intReading for each kind of value. Arrays, objects, null and
    // absent read as false and 0. A number is true unless it is zero, and its integer drops the
    // fraction and saturates at the qint64 bounds.
    void readings_data()
    {
        QTest::addColumn<JsonValue>("value");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<qint64>("integer");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("true") << JsonValue(true) << true << qint64(0);
        QTest::newRow("false") << JsonValue(false) << false << qint64(0);
        QTest::newRow("null") << JsonValue(nullptr) << false << qint64(0);
        QTest::newRow("absent") << JsonValue() << false << qint64(0);
        QTest::newRow("array") << JsonValue(JsonValue::Array{1}) << false << qint64(0);
        QTest::newRow("object") << JsonValue(JsonObject{{"a", 1}}) << false << qint64(0);
        QTest::newRow("number 10000") << JsonValue(10000) << true << qint64(10000);
        // 0.0 is zero, so false. 0.5 is true though its integer is 0, and -12.7 truncates towards
        // zero to -12.
        QTest::newRow("number 0") << JsonValue::fromNumberText("0.0") << false << qint64(0);
        QTest::newRow("number 0.5") << JsonValue::fromNumberText("0.5") << true << qint64(0);
        QTest::newRow("number -12.7") << JsonValue::fromNumberText("-12.7") << true << qint64(-12);
        QTest::newRow("number 1e3") << JsonValue::fromNumberText("1e3") << true << qint64(1000);
        QTest::newRow("number above 64 bits")
            << JsonValue::fromNumberText("12345678901234567890") << true << max;
        // -1e30 is below qint64's range and saturates to the minimum; the exact minimum reads as
        // itself.
        QTest::newRow("number below 64 bits") << JsonValue::fromNumberText("-1e30") << true << min;
        QTest::newRow("number 2.5e30") << JsonValue::fromNumberText("2.5e30") << true << max;
        QTest::newRow("number 1e-30") << JsonValue::fromNumberText("1e-30") << true << qint64(0);
        QTest::newRow("number -1e-30") << JsonValue::fromNumberText("-1e-30") << true << qint64(0);
        QTest::newRow("number int64 min") << JsonValue::fromNumberText("-9223372036854775808") << true << min;
        // For text, the rows expect leading whitespace (space, tab, newline) to be skipped, then
        // at most one sign, then decimal digits up to the first other character. So " -12abc"
        // gives -12 and "1e5" gives 1, while "--5" and "+-0t" stop at the second sign and give 0.
        QTest::newRow("text 10000") << JsonValue("10000") << true << qint64(10000);
        QTest::newRow("text \" -12abc\"") << JsonValue(" -12abc") << true << qint64(-12);
        QTest::newRow("text +7") << JsonValue("+7") << true << qint64(7);
        QTest::newRow("text 0x") << JsonValue("0x") << false << qint64(0);
        QTest::newRow("text \"  00y\"") << JsonValue("  00y") << true << qint64(0);
        QTest::newRow("text \"+-0t\"") << JsonValue("+-0t") << true << qint64(0);
        // The boolean of text is true for "YES" and false for "no", "0x", "0.9" and blank text. "
        // 00y", "+-0t" and "--5" are true, so the expected results pass over whitespace, signs and
        // zeros and then judge the next character.
        QTest::newRow("text YES") << JsonValue("YES") << true << qint64(0);
        QTest::newRow("text no") << JsonValue("no") << false << qint64(0);
        QTest::newRow("text 0.9") << JsonValue("0.9") << false << qint64(0);
        QTest::newRow("text 1e5") << JsonValue("1e5") << true << qint64(1);
        QTest::newRow("text with tab and newline") << JsonValue("\t\n 42") << true << qint64(42);
        QTest::newRow("text empty") << JsonValue("") << false << qint64(0);
        QTest::newRow("text blanks") << JsonValue("   ") << false << qint64(0);
        QTest::newRow("text --5") << JsonValue("--5") << true << qint64(0);
        // Text beyond 64 bits saturates, just as numbers do.
        QTest::newRow("text saturates") << JsonValue("99999999999999999999") << true << max;
        QTest::newRow("text negative saturates") << JsonValue("-99999999999999999999") << true << min;
        QTest::newRow("text int64 max") << JsonValue("9223372036854775807") << true << max;
        QTest::newRow("text int64 min") << JsonValue("-9223372036854775808") << true << min;
    }

    void readings()
    {
        QFETCH(JsonValue, value);
        QFETCH(bool, boolean);
        QFETCH(qint64, integer);
        QCOMPARE(value.boolReading(), boolean);
        QCOMPARE(value.intReading(), integer);
    }

    // toVariant gives numbers as their normalised text, so 12.50 becomes the QString "12.5" and
    // the array element 1 becomes the string "1". Null stays a present key holding an invalid
    // QVariant.
    void variantForQml()
    {
        const JsonValue v =
            *jsonValueFromString("{\"n\":12.50,\"s\":\"x\",\"b\":true,\"z\":null,\"l\":[1,\"2\"]}");
        const QVariantMap m = v.toVariant().toMap();
        QCOMPARE(m.value("n"), QVariant(QString("12.5")));
        QCOMPARE(m.value("s"), QVariant(QString("x")));
        QCOMPARE(m.value("b"), QVariant(true));
        QVERIFY(m.contains("z") && !m.value("z").isValid());
        QCOMPARE(m.value("l").toList(), (QVariantList{QString("1"), QString("2")}));
        // text() of true is "1", and of null it is empty.
        QCOMPARE(JsonValue(true).text(), "1");
        QCOMPARE(JsonValue(nullptr).text(), "");
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
