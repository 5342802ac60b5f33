// Cold start of the client's window beside a minimal Qt Quick window, and idle memory of each.
//
// Each start is a fresh child process (this executable with --child shell|minimal) under
// QT_QPA_PLATFORM=offscreen, so library loading, QML compilation and the first render are all counted.
// The parent measures from starting the process to the child's report of its first frameSwapped;
// the child reads its resident memory (VmRSS of /proc/self/status) right after that frame.
//
//   shell    the client's start: frame library, application delegate with the desktop kits, QML
//            shell, launch with nobody signed in, so the sign-in screen is the first root
//   minimal  a QQmlApplicationEngine loading a 375 x 667 Window with one Text
//
//   bench_startup [--runs N]   (default 7; the median of the runs is printed)

#include "alertviewutil.h"
#include "appdelegate.h"
#include "config.h"
#include "messagealertutil.h"
#include "navigator.h"
#include "platform.h"
#include "shopapp.h"
#include "toastservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Reports "FRAME <rss kB>" on the first frame and quits.
void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::printf("FRAME %lld\n", static_cast<long long>(residentKb()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        },
        Qt::SingleShotConnection);
}

// Shows the engine's window with its first frame reported; false when the engine made none.
bool showFirstWindow(QQmlApplicationEngine &engine)
{
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return false;
    reportFirstFrame(window);
    window->show();
    return true;
}

int runShell(QGuiApplication &app)
{
    QTemporaryDir home; // nobody signed in: the sign-in screen comes first
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QGuiApplication::setApplicationName(QStringLiteral("shop-client-bench"));

    shopAppInit();
    AppDelegate *delegate = AppDelegate::appDeg();
    delegate->setPlatform(Platform::desktop(Config::current(), PlatformOptions(), &app));

    QQmlApplicationEngine engine;
    shopAppSetUpEngine(&engine);
    engine.setInitialProperties({
        {QStringLiteral("navigator"), QVariant::fromValue(delegate->window())},
        {QStringLiteral("toast"), QVariant::fromValue(ToastService::instance())},
        {QStringLiteral("reloginAlert"), QVariant::fromValue(AlertViewUtil::sharedManager()->alertView())},
        {QStringLiteral("noticeAlert"), QVariant::fromValue(MessageAlertUtil::sharedManager()->alertView())},
    });
    engine.load(shopAppShellUrl());
    if (!showFirstWindow(engine))
        return 1;
    delegate->didFinishLaunching();
    return QGuiApplication::exec();
}

int runMinimal()
{
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 375; height: 667; color: \"white\"\n"
                    "  Text { anchors.centerIn: parent; text: \"Hello\" } }");
    if (!showFirstWindow(engine))
        return 1;
    return QGuiApplication::exec();
}

struct Sample
{
    double ms = 0;
    qint64 rssKb = 0;
};

// One cold start: nothing when the child failed.
std::optional<Sample> startOnce(const QString &mode)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    std::optional<Sample> sample;
    QByteArray out;
    while (child.waitForReadyRead(30000) || child.bytesAvailable() > 0) {
        out += child.readAllStandardOutput();
        const qsizetype at = out.indexOf("FRAME ");
        if (at >= 0 && out.indexOf('\n', at) > at) {
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            sample = Sample{ms, out.mid(at + 6, out.indexOf('\n', at) - at - 6).trimmed().toLongLong()};
            break;
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished();
    }
    return sample;
}

Sample median(QList<Sample> samples)
{
    std::sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.ms < b.ms; });
    Sample m;
    m.ms = samples.at(samples.size() / 2).ms;
    std::sort(samples.begin(), samples.end(),
              [](const Sample &a, const Sample &b) { return a.rssKb < b.rssKb; });
    m.rssKb = samples.at(samples.size() / 2).rssKb;
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--child") == 0) {
            QGuiApplication app(argc, argv);
            return qstrcmp(argv[i + 1], "shell") == 0 ? runShell(app) : runMinimal();
        }
    }

    QCoreApplication app(argc, argv);
    int runs = 7;
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());

    std::printf("Cold start to the first frame, %d child processes each (offscreen), median:\n", runs);
    QList<Sample> shell;
    QList<Sample> minimal;
    // Alternate the two so that disk caches and machine load treat them alike; one warm-up each first.
    startOnce(QStringLiteral("minimal"));
    startOnce(QStringLiteral("shell"));
    for (int i = 0; i < runs; ++i) {
        if (const auto s = startOnce(QStringLiteral("minimal")))
            minimal.append(*s);
        if (const auto s = startOnce(QStringLiteral("shell")))
            shell.append(*s);
    }
    if (shell.isEmpty() || minimal.isEmpty()) {
        std::fprintf(stderr, "bench_startup: a child did not reach its first frame\n");
        return 1;
    }
    const Sample s = median(shell);
    const Sample m = median(minimal);
    std::printf("  %-36s %9.1f ms   RSS %7.1f MB\n", "minimal Qt Quick window", m.ms,
                double(m.rssKb) / 1024.0);
    std::printf("  %-36s %9.1f ms   RSS %7.1f MB\n", "client shell, sign-in screen", s.ms,
                double(s.rssKb) / 1024.0);
    std::printf("  ratio client / minimal: start %.2f x, idle memory %.2f x\n", s.ms / m.ms,
                double(s.rssKb) / double(m.rssKb));
    return 0;
}
