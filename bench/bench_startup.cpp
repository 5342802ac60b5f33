// Start-up of the real client beside a minimal Qt Quick Controls program, and the idle memory of both.
//
// Four sides, each started as a fresh child process in every round, the rounds interleaved (the
// order of the sides turns from round to round):
//   minimal          startup_minimal: an ApplicationWindow with a header ToolBar and a TabBar of
//                    three TabButtons; it writes "first frame" on its first frameSwapped
//   minimal Chinese  the same window labelled in Chinese (startup_minimal --chinese): its fonts are
//                    what any window with Chinese text loads
//   client sign-in   shop-client, the executable a shop runs, on a home with nobody signed in: its
//                    first frame shows the sign-in screen
//   client home      shop-client signed in: a home whose session comes from a real sign-in of the
//                    demo shop against a running sandbox (shop-sandbox, its own process, started by
//                    the bench), settings kept; its first frame shows the home, whose requests the
//                    sandbox answers
// The client writes "first frame shows ..." (logging category shop.startup, debug level, switched on
// here through QT_LOGGING_RULES) on the first frameSwapped after its first screen is in place.
//
// Start: from just before the process is started to the moment its first-frame line is read.
// Memory: the child's resident set (VmRSS of /proc/<pid>/status) two seconds after that line, with
// nothing happening meanwhile; the child is then terminated. The goal (1.3 x) is against the minimal
// window; the ratios to its Chinese twin are printed beside, for comparison.
//
// Every child runs under QT_QPA_PLATFORM=offscreen with its own temporary HOME, XDG and TMPDIR
// folders and without a session bus or display, so no desktop secret service is reached (the client
// keeps its session in the sealed file, as on a machine without a keyring) and a running client of
// the user is not disturbed. Both client sides use a settings file that points at the bench's sandbox.
// The client's two homes are prepared once (intro pages seen; the home side signed in) and then
// started once untimed (device id, push token), so each timed start, on a fresh copy, is an ordinary
// repeat start. That untimed start of the signed-in home is checked: the service's answers it logs
// must all be successes (a home whose requests failed would show no figures).
//
//   bench_startup [--rounds N]   (default 12, at least 10)
//   bench_startup --prepare DIR  only prepares the client's two homes in DIR, for profiling a start
//   bench_startup --profile      after the rounds, one more start of each side whose resident memory
//                                is printed by mapping (libraries, fonts, heap), where the sides differ
//
// Build with `cmake --preset release` for figures.

#include "config.h"
#include "qvjsonutility.h"
#include "secretstore.h"
#include "signutil.h"
#include "userdefaults.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#ifndef CLIENT_EXE
#error "CLIENT_EXE (the shop-client executable) must be defined by the build"
#endif
#ifndef SANDBOX_EXE
#error "SANDBOX_EXE (the shop-sandbox executable) must be defined by the build"
#endif
#ifndef MINIMAL_EXE
#error "MINIMAL_EXE (the startup_minimal executable) must be defined by the build"
#endif

namespace {

struct Side
{
    const char *title;
    QString program;
    QStringList arguments;
    QString marker;       // the first-frame line the child must write
    QString preparedHome; // a home to copy for every start; empty: an empty home
    QList<double> startMs;
    QList<double> rssMb;
};

// The settings file the client sides use: the default one, pointing at the bench's sandbox.
QString g_config;

QProcessEnvironment childEnvironment(const QString &home, const QString &rules = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "SHOP_CONFIG",
                             "QT_LOGGING_RULES", "QT_MESSAGE_PATTERN"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("shop.startup.debug=true") + rules);
    if (!g_config.isEmpty())
        env.insert(QStringLiteral("SHOP_CONFIG"), g_config);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    return env;
}

void makeHomeFolders(const QString &home)
{
    for (const char *sub : {"data", "config", "cache", "run", "tmp"})
        QDir(home).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Copies the folders and plain files (not the sockets a run leaves) of one home into another.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
            QFile::setPermissions(target, it.fileInfo().permissions());
        } else if (it.fileInfo().isFile() && !QFile::exists(target) && !QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// The client's data folder inside a home, as the client finds it (organisation/application).
QString clientDataDir(const QString &home)
{
    return home + QStringLiteral("/data/kelmora/shop-client");
}

// A home of a client that ran before: its intro pages seen and, when signed in, what the client's
// sign-in stores from the service's answer (shop id, session, its expiry).
void seedHome(const QString &home, const std::optional<JsonValue> &signIn)
{
    const QString dir = clientDataDir(home);
    QDir().mkpath(dir);
    SealedFileSecretStore secrets(dir + QStringLiteral("/credentials"));
    UserDefaults defaults(dir + QStringLiteral("/settings.ini"), &secrets);
    defaults.setValue(UserDefaults::IsFirstStartKey, JsonValue(QStringLiteral("111")));
    if (signIn) {
        const JsonValue data = (*signIn)["data"];
        defaults.setValue(UserDefaults::ShopIdKey, data["shop_id"]);
        defaults.setValue(UserDefaults::ShopSessionKey, data["shop_session"]);
        if (!data["session_expire_time"].isUndefined())
            defaults.setValue(UserDefaults::SessionExpireTimeKey, data["session_expire_time"]);
    }
    defaults.sync();
}

// Starts shop-sandbox on a free port with its demo data; the port, the demo shop's phone and password.
struct Sandbox
{
    quint16 port = 0;
    QString phone;
    QString password;
};
Sandbox startSandbox(QProcess &process)
{
    Sandbox sandbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SHOP_CONFIG"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SANDBOX_EXE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--advance"), QStringLiteral("0")});
    QString out;
    while (sandbox.port == 0 && process.waitForReadyRead(30000)) {
        out += QString::fromUtf8(process.readAllStandardOutput());
        const auto demo = QRegularExpression(QStringLiteral("demo shop: phone (\\S+), password (\\S+)")).match(out);
        if (demo.hasMatch()) {
            sandbox.phone = demo.captured(1);
            sandbox.password = demo.captured(2);
        }
        const auto listening = QRegularExpression(QStringLiteral("listening on 127.0.0.1:(\\d+)")).match(out);
        if (listening.hasMatch())
            sandbox.port = quint16(listening.captured(1).toUInt());
    }
    return sandbox;
}

// The demo shop's sign-in answer, signed as the client signs it.
std::optional<JsonValue> signInAnswer(const Sandbox &sandbox)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/rest").arg(sandbox.port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const auto body = SignUtil::sign(QStringLiteral("shop.login"),
                                     JsonObject{{QStringLiteral("shop_phone"), sandbox.phone},
                                                {QStringLiteral("password"), sandbox.password}});
    if (!body)
        return std::nullopt;
    QNetworkReply *reply = nam.post(request, body->toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const auto answer = QvJsonUtility::jsonValueFromUtf8(reply->readAll());
    reply->deleteLater();
    if (!answer || !(*answer)["data"]["shop_session"].isString())
        return std::nullopt;
    return answer;
}

struct Run
{
    std::optional<double> ms;
    std::optional<double> rssMb;
    QString error;
    QByteArray output; // what it wrote to stderr until its memory was read
    QMap<QString, double> mappingKb; // with a profile: resident KB by mapping (file name, [heap], [anon])
};

std::optional<double> residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

// The child's resident memory by what is mapped: a file by its name (a library, a font, the
// executable), [heap], [stack], and [anon] for anonymous mappings.
QMap<QString, double> residentByMapping(qint64 pid)
{
    QMap<QString, double> kb;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return kb;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QByteArray path = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray();
            current = path.isEmpty() ? QStringLiteral("[anon]")
                                     : QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1));
        } else if (fields.value(0) == "Rss:") {
            kb[current] += fields.value(1).toDouble();
        }
    }
    return kb;
}

// Starts the program on the home, waits for its first-frame line, reads its memory after `idleMs`
// and ends it.
Run startOnce(const QString &program, const QStringList &arguments, const QString &home, const QString &marker, int idleMs,
              const QString &rules = QString(), bool profile = false)
{
    Run run;
    QProcess child;
    child.setProcessEnvironment(childEnvironment(home, rules));
    child.setWorkingDirectory(home);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardError); // the first-frame line comes there
    QElapsedTimer clock;
    QByteArray err;
    clock.start();
    child.start(program, arguments);
    if (!child.waitForStarted(10000)) {
        run.error = QStringLiteral("did not start");
        return run;
    }
    while (!run.ms) {
        if (!child.waitForReadyRead(30000)) {
            run.error =
                QStringLiteral("no first-frame line; it wrote: ") + QString::fromLocal8Bit(err.right(600));
            break;
        }
        err += child.readAllStandardError();
        child.readAllStandardOutput();
        const qsizetype at = err.indexOf("first frame");
        if (at < 0 || err.indexOf('\n', at) < 0)
            continue;
        run.ms = double(clock.nsecsElapsed()) / 1e6;
        const QByteArray line = err.mid(at, err.indexOf('\n', at) - at);
        if (!line.startsWith(marker.toUtf8()))
            run.error = QStringLiteral("wrong first frame: ") + QString::fromUtf8(line);
    }
    if (run.ms && run.error.isEmpty()) {
        // The idle time, reading what the child writes meanwhile (without reading, QProcess
        // leaves the lines written after the first frame in the pipe).
        QDeadlineTimer idle(idleMs);
        while (!idle.hasExpired() && child.state() == QProcess::Running) {
            if (child.waitForReadyRead(int(std::max<qint64>(1, idle.remainingTime()))))
                err += child.readAllStandardError();
        }
        if (child.state() == QProcess::Running) {
            run.rssMb = residentMb(child.processId());
            if (profile)
                run.mappingKb = residentByMapping(child.processId());
        }
        if (!run.rssMb)
            run.error = QStringLiteral("ended before its memory was read");
        err += child.readAllStandardError();
    }
    run.output = err;
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished();
    }
    return run;
}

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const double median = n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    return {values.constFirst(), median, values.constLast()};
}

// One more start of each side, its resident memory by mapping: every mapping that holds 100 KB or
// more on some side, or differs by 100 KB or more between two sides, largest difference first.
void printProfile(const QList<Side> &sides, const QString &work, int idleMs)
{
    QList<QMap<QString, double>> profiles;
    for (const Side &side : sides) {
        QTemporaryDir home(work + QStringLiteral("/profile-XXXXXX"));
        makeHomeFolders(home.path());
        if (!side.preparedHome.isEmpty())
            copyTree(side.preparedHome, home.path());
        profiles.append(startOnce(side.program, side.arguments, home.path(), side.marker, idleMs, QString(), true).mappingKb);
    }
    QStringList names;
    for (const auto &profile : profiles)
        names += profile.keys();
    names.removeDuplicates();
    const auto kb = [&](qsizetype side, const QString &name) { return profiles[side].value(name); };
    const auto spreadOf = [&](const QString &name) {
        double low = kb(0, name), high = low;
        for (qsizetype i = 1; i < profiles.size(); ++i) {
            low = std::min(low, kb(i, name));
            high = std::max(high, kb(i, name));
        }
        return std::pair{low, high};
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const auto [aLow, aHigh] = spreadOf(a);
        const auto [bLow, bHigh] = spreadOf(b);
        return aHigh - aLow != bHigh - bLow ? aHigh - aLow > bHigh - bLow : aHigh > bHigh;
    });
    std::printf("\n  resident KB by mapping after %d idle ms, one start each:\n  %-40s", idleMs, "");
    for (qsizetype i = 0; i < sides.size(); ++i)
        std::printf(" %10s", QByteArray("side ").append(QByteArray::number(i + 1)).constData());
    std::printf("\n");
    QList<double> totals(sides.size());
    for (const QString &name : names) {
        const auto [low, high] = spreadOf(name);
        for (qsizetype i = 0; i < sides.size(); ++i)
            totals[i] += kb(i, name);
        if (high < 100 && high - low < 100)
            continue;
        std::printf("  %-40s", qPrintable(name.left(40)));
        for (qsizetype i = 0; i < sides.size(); ++i)
            std::printf(" %10.0f", kb(i, name));
        std::printf("\n");
    }
    std::printf("  %-40s", "total");
    for (const double total : totals)
        std::printf(" %10.0f", total);
    std::printf("\n  (sides: ");
    for (qsizetype i = 0; i < sides.size(); ++i)
        std::printf("%s%lld %s", i ? ", " : "", qlonglong(i + 1), sides[i].title);
    std::printf(")\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 12;
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < args.size())
        rounds = std::max(10, args.at(at + 1).toInt());
    constexpr int IdleMs = 2000;

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "bench_startup: no temporary folder\n");
        return 1;
    }
    const QString client = QStringLiteral(CLIENT_EXE);
    const QString minimal = QStringLiteral(MINIMAL_EXE);

    // The sandbox the signed-in client talks to, and the settings file that points the client at it.
    QProcess sandboxProcess;
    const Sandbox sandbox = startSandbox(sandboxProcess);
    if (sandbox.port == 0) {
        std::fprintf(stderr, "bench_startup: the sandbox did not start\n");
        return 1;
    }
    {
        QFile defaults(QStringLiteral(SOURCE_ROOT "/resources/shop.conf"));
        QFile config(work.filePath(QStringLiteral("shop.conf")));
        if (!defaults.open(QIODevice::ReadOnly) || !config.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_startup: cannot write the settings file\n");
            return 1;
        }
        config.write(defaults.readAll().replace("127.0.0.1:8790", "127.0.0.1:" + QByteArray::number(sandbox.port)));
        g_config = config.fileName();
        Config::setCurrent(Config::defaults());
    }
    const std::optional<JsonValue> signIn = signInAnswer(sandbox);
    if (!signIn) {
        std::fprintf(stderr, "bench_startup: the demo shop could not sign in\n");
        return 1;
    }

    // The client's homes, each prepared by one untimed start; with --prepare DIR only that, in DIR
    // (homes to profile a start on).
    const qsizetype prepareAt = args.indexOf(QStringLiteral("--prepare"));
    const QString homes =
        prepareAt >= 0 && prepareAt + 1 < args.size() ? args.at(prepareAt + 1) : work.path();
    const QString signedOut = homes + QStringLiteral("/signed-out");
    const QString signedIn = homes + QStringLiteral("/signed-in");
    for (const QString &home : {signedOut, signedIn}) {
        makeHomeFolders(home);
        seedHome(home, home == signedIn ? signIn : std::nullopt);
        const QString marker = home == signedIn ? QStringLiteral("first frame shows the home")
                                                : QStringLiteral("first frame shows the sign-in screen");
        // The service's answers are logged in this start (their lines begin with "====").
        const Run prepared = startOnce(client, {}, home, marker, 3000, QStringLiteral(";shop.service.answers.debug=true"));
        if (!prepared.error.isEmpty()) {
            std::fprintf(stderr, "bench_startup: preparing %s: %s\n", qPrintable(home),
                         qPrintable(prepared.error));
            return 1;
        }
        if (home == signedIn) {
            int answers = 0;
            for (const QByteArray &line : prepared.output.split('\n')) {
                const qsizetype at = line.indexOf("====");
                if (at < 0)
                    continue;
                ++answers;
                const auto answer = QvJsonUtility::jsonValueFromUtf8(line.mid(at + 4));
                if (!answer || (*answer)["errcode"].text() != QLatin1String("10000")) {
                    std::fprintf(stderr, "bench_startup: the signed-in home got a failed answer: %s\n",
                                 line.constData());
                    return 1;
                }
            }
            if (answers == 0) {
                std::fprintf(stderr, "bench_startup: the signed-in home asked the service nothing\n");
                return 1;
            }
            std::printf("the signed-in home's first start: %d answers from the sandbox, all successes\n", answers);
        }
    }

    if (prepareAt >= 0) {
        std::printf("prepared %s and %s\n", qPrintable(signedOut), qPrintable(signedIn));
        return 0;
    }

    QList<Side> sides = {
        {"minimal Qt Quick Controls window", minimal, {}, QStringLiteral("first frame"), QString(), {}, {}},
        {"minimal window, Chinese labels",
         minimal,
         {QStringLiteral("--chinese")},
         QStringLiteral("first frame"),
         QString(),
         {},
         {}},
        {"client, sign-in screen",
         client,
         {},
         QStringLiteral("first frame shows the sign-in screen"),
         signedOut,
         {},
         {}},
        {"client, home (signed in)",
         client,
         {},
         QStringLiteral("first frame shows the home"),
         signedIn,
         {},
         {}},
    };

    std::printf("Start to the first frame of the first screen, and resident memory after %d idle ms;\n"
                "%d interleaved rounds, each start a fresh process (offscreen, own home).\n",
                IdleMs, rounds);
    // One untimed start of each side first, so that all start from warm file caches.
    for (const Side &side : sides) {
        QTemporaryDir home(work.filePath(QStringLiteral("warm-XXXXXX")));
        makeHomeFolders(home.path());
        if (!side.preparedHome.isEmpty())
            copyTree(side.preparedHome, home.path());
        startOnce(side.program, side.arguments, home.path(), side.marker, 0);
    }
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype i = 0; i < sides.size(); ++i) {
            Side &side = sides[(round + i) % sides.size()];
            QTemporaryDir home(work.filePath(QStringLiteral("run-XXXXXX")));
            makeHomeFolders(home.path());
            if (!side.preparedHome.isEmpty() && !copyTree(side.preparedHome, home.path())) {
                std::fprintf(stderr, "bench_startup: cannot copy the prepared home\n");
                return 1;
            }
            const Run run = startOnce(side.program, side.arguments, home.path(), side.marker, IdleMs);
            if (!run.error.isEmpty()) {
                std::fprintf(stderr, "bench_startup: %s: %s\n", side.title, qPrintable(run.error));
                return 1;
            }
            side.startMs.append(*run.ms);
            side.rssMb.append(*run.rssMb);
        }
    }

    if (args.contains(QStringLiteral("--profile")))
        printProfile(sides, work.path(), IdleMs);

    std::printf("\n  %-34s %26s   %26s\n", "", "start ms (min / med / max)", "memory MB (min / med / max)");
    for (const Side &side : sides) {
        const Spread ms = spread(side.startMs);
        const Spread mb = spread(side.rssMb);
        std::printf("  %-34s %8.1f / %7.1f / %7.1f   %8.1f / %7.1f / %7.1f\n", side.title, ms.min, ms.median,
                    ms.max, mb.min, mb.median, mb.max);
    }
    // The goal is against the minimal window as it is (English labels). Its Chinese twin shows what
    // any window pays for Chinese text (the font configuration's CJK face): the client's share beyond it.
    for (qsizetype yardstick = 0; yardstick < 2; ++yardstick) {
        const double baseMs = spread(sides[yardstick].startMs).median;
        const double baseMb = spread(sides[yardstick].rssMb).median;
        std::printf("\n  ratios of the medians to the %s%s:\n", sides[yardstick].title,
                    yardstick == 0 ? " (goal <= 1.30 x each)" : " (for comparison)");
        for (qsizetype i = 2; i < sides.size(); ++i) {
            std::printf("    %-32s start %.2f x   memory %.2f x\n", sides[i].title,
                        spread(sides[i].startMs).median / baseMs, spread(sides[i].rssMb).median / baseMb);
        }
    }
    sandboxProcess.terminate();
    sandboxProcess.waitForFinished(5000);
    return 0;
}
