/*
 * Checks DeviceIdentity::vendorId. It makes an upper-case UUID-shaped id on first use, stores it
 * in device.ini under the app data location and reads it back later. Its cache is cleared by
 * resetCache, which stands in for a new launch. A stored value that isn't of that shape, or the
 * nil UUID, is replaced by a fresh id that is written back; a lower-case one comes back
 * upper-cased. QStandardPaths test mode keeps the store out of the user's real data, and init
 * deletes the file so each slot starts as a fresh install.
 */
#include "deviceidentity.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

QString storePath()
{
    // The path and key the class is expected to use, so slots can seed and read the store
    // directly.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/device.ini";
}

QString readStored()
{
    return QSettings(storePath(), QSettings::IniFormat).value("device/vendor_id").toString();
}

void store(const QString &value)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    QSettings settings(storePath(), QSettings::IniFormat);
    settings.setValue("device/vendor_id", value);
    // sync writes the value out before vendorId reads the file through its own QSettings.
    settings.sync();
}

// Groups of 8, 4, 4, 4 and 12 upper-case hex digits.
const QRegularExpression Format("^[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}$");

} // namespace

class TestDeviceIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QFile::remove(storePath());
        DeviceIdentity::resetCache();
    }

    void cleanupTestCase() { QFile::remove(storePath()); }

    // Made once, kept in the store, and the same on every later read (a new launch included).
    void madeOnceAndKept()
    {
        const QString id = DeviceIdentity::vendorId();
        QVERIFY2(Format.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(DeviceIdentity::vendorId(), id);
        QCOMPARE(readStored(), id);
        // Clearing the cache makes vendorId read the store again, as a new launch would.
        DeviceIdentity::resetCache();
        QCOMPARE(DeviceIdentity::vendorId(), id);
        // A fresh install makes a different one.
        QFile::remove(storePath());
        DeviceIdentity::resetCache();
        const QString other = DeviceIdentity::vendorId();
        QVERIFY(Format.match(other).hasMatch());
        QVERIFY(other != id);
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: a new id replaces the stored value
        QTest::newRow("upper case kept") << "6F9619FF-8B86-D011-B42D-00C04FC964FF"
                                         << "6F9619FF-8B86-D011-B42D-00C04FC964FF";
        QTest::newRow("lower case read as upper") << "6f9619ff-8b86-d011-b42d-00c04fc964ff"
                                                  << "6F9619FF-8B86-D011-B42D-00C04FC964FF";
        QTest::newRow("garbage") << "not-a-uuid"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("truncated") << "6F9619FF-8B86-D011-B42D-00C04FC964F"
                                   << "";
        QTest::newRow("nil uuid") << "00000000-0000-0000-0000-000000000000"
                                  << "";
    }

    void storedValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        store(stored);
        const QString id = DeviceIdentity::vendorId();
        QVERIFY2(Format.match(id).hasMatch(), qPrintable(id));
        if (expected.isEmpty()) {
            // A replacement must differ from the stored value in any case, so a bad value is never
            // echoed back.
            QVERIFY(id.compare(stored, Qt::CaseInsensitive) != 0);
            QCOMPARE(readStored(), id); // the bad value is replaced for good
        } else {
            QCOMPARE(id, expected);
        }
        // After a new launch the same id comes back, whether the stored value was kept or
        // replaced.
        DeviceIdentity::resetCache();
        QCOMPARE(DeviceIdentity::vendorId(), id);
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
