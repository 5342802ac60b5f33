#pragma once

// JSON for tests, read through the project's reader: texts written in a test and files of the test's
// fixtures/ folder. A text or file that does not read ends the test program with its name.

#include "jsonvalue.h"

#include <QByteArray>
#include <QString>

namespace JsonTestUtil {

// The bytes of a file in `dir`.
QByteArray readFile(const QString &dir, const QString &name);
// The JSON document in a file in `dir`.
JsonValue readJsonFile(const QString &dir, const QString &name);

} // namespace JsonTestUtil

// A JSON text written in a test: an object or array, or a lone value such as "true" or "\"1\"".
JsonValue parse(const QString &text);

#ifdef FIXTURE_DIR
// A file of this test's fixtures/ folder, as bytes and as JSON.
inline QByteArray readFixture(const QString &name)
{
    return JsonTestUtil::readFile(QStringLiteral(FIXTURE_DIR), name);
}
inline JsonValue fixture(const QString &name)
{
    return JsonTestUtil::readJsonFile(QStringLiteral(FIXTURE_DIR), name);
}
#endif
