/*
 * Reads fixture files and JSON texts written in tests through QvJsonUtility, and ends the program
 * with qFatal, naming the file or text, when it cannot be opened or parsed.
 */
#include "jsontestutil.h"

#include "qvjsonutility.h"

#include <QFile>

namespace JsonTestUtil {

QByteArray readFile(const QString &dir, const QString &name)
{
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

JsonValue readJsonFile(const QString &dir, const QString &name)
{
    const std::optional<JsonValue> v = QvJsonUtility::jsonValueFromUtf8(readFile(dir, name));
    if (!v)
        qFatal("fixture %s does not parse", qPrintable(name));
    return *v;
}

} // namespace JsonTestUtil

JsonValue parse(const QString &text)
{
    if (const std::optional<JsonValue> v = QvJsonUtility::jsonValueFromString(text))
        return *v;
    // The reader takes only objects and arrays; a lone value is read inside an array.
    if (const std::optional<JsonValue> v =
            QvJsonUtility::jsonValueFromString(QStringLiteral("[") + text + "]");
        v && v->toArray().size() == 1)
        return v->at(0);
    qFatal("test JSON does not parse: %s", qPrintable(text));
}
