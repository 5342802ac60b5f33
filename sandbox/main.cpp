// shop-sandbox: a local stand-in of the shop client's web service, for development, demos and tests.

#include "config.h"
#include "demoactivity.h"
#include "sandboxserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes into signalPipe[1] and the event loop watches signalPipe[0]. Both stay
// -1 when socketpair fails, and then no handler is installed.
int signalPipe[2] = {-1, -1};

// Only a write(2) happens here, since that is async-signal-safe; quitting the Qt event loop is
// left to the notifier's slot, which runs in normal context.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Each line is flushed at once, so a process reading stdout through a pipe sees the start-up lines
// and SMS codes as they are written, not when the buffer fills.
void printLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("shop-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the shop service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0 picks one)."),
                                        QStringLiteral("N"), QStringLiteral("8790"));
    const QCommandLineOption dbOption(QStringLiteral("db"),
                                      QStringLiteral("SQLite database file (default: in memory)."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption emptyOption(QStringLiteral("empty"), QStringLiteral("Start without demo data."));
    const QCommandLineOption simOption(QStringLiteral("sim"),
                                       QStringLiteral("Serve the /sim/ control paths for tests."));
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("Settings file (default: SHOP_CONFIG or the built-in one)."),
        QStringLiteral("FILE"));
    const QCommandLineOption advanceOption(
        QStringLiteral("advance"),
        QStringLiteral(
            "With demo data and without --sim: every N seconds couriers move the demo shop's orders on "
            "(default 30; 0 turns it off)."),
        QStringLiteral("N"), QStringLiteral("30"));
    parser.addOptions({portOption, dbOption, emptyOption, simOption, configOption, advanceOption});
    parser.process(app);

    bool portOk = false;
    // toUInt fails on text such as "abc" or "-1", leaving portOk false; "70000" parses but is over
    // the range. Both cases exit with status 2 before anything starts.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "shop-sandbox: --port needs a number from 0 to 65535\n");
        return 2;
    }

    Config::loadFromArguments(app.arguments());
    SandboxOptions options;
    options.config = Config::current();
    // ":memory:" is SQLite's in-memory database, so nothing outlives the process unless --db names
    // a file.
    options.databasePath = parser.isSet(dbOption) ? parser.value(dbOption) : QStringLiteral(":memory:");
    options.demoData = !parser.isSet(emptyOption);
    options.sim = parser.isSet(simOption);
    options.log = printLine;
    // The demo shop's password may be set in the settings file ([sandbox] demo_password), and the
    // wallet's key file ([wallet] key_file) is the one the desktop wallet reads.
    const QString configFile =
        parser.isSet(configOption) ? parser.value(configOption) : qEnvironmentVariable("SHOP_CONFIG");
    // With neither --config nor SHOP_CONFIG set, both values keep what SandboxOptions starts with;
    // an empty password in the file also leaves the default.
    if (!configFile.isEmpty()) {
        const QSettings settings(configFile, QSettings::IniFormat);
        const QString password = settings.value(QStringLiteral("sandbox/demo_password")).toString();
        if (!password.isEmpty())
            options.demoPassword = password;
        options.walletKeyFile = settings.value(QStringLiteral("wallet/key_file")).toString().trimmed();
    }
    // Copied here so the password printed after start-up is the one the server was given.
    const QString demoPassword = options.demoPassword;

    // SIGINT and SIGTERM end the event loop, so that the database is closed properly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char byte = 0;
            // Reading the byte drains it, so the notifier does not fire again for the same signal.
            // quit() makes app.exec() return, so the server and the activity are destroyed
            // normally.
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
            QCoreApplication::quit();
        });
        // Set only when the pair exists; if socketpair failed, SIGINT and SIGTERM keep their
        // default action and end the process at once.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    SandboxServer server(options);
    // start gives back the port actually bound, or 0 on failure; with --port 0 this is the port
    // the server picked.
    const quint16 bound = server.start(quint16(port));
    if (bound == 0) {
        std::fprintf(stderr, "shop-sandbox: %s\n", server.errorText().toLocal8Bit().constData());
        return 1;
    }
    if (options.demoData) {
        printLine(
            QStringLiteral("demo shop: phone %1, password %2").arg(SandboxService::DemoPhone, demoPassword));
        printLine(QStringLiteral("second shop: phone %1, password %2")
                      .arg(SandboxService::SecondDemoPhone, demoPassword));
    }
    if (options.sim)
        printLine(QStringLiteral("control paths under /sim/ are on"));
    // A demo shows orders moving on; tests (--sim) move them themselves.
    const int advanceSeconds = std::clamp(parser.value(advanceOption).toInt(), 0, 24 * 3600);
    std::unique_ptr<DemoActivity> activity;
    if (options.demoData && !options.sim && advanceSeconds > 0) {
        // The activity uses server.service() and is declared after server, so it is destroyed
        // first when main returns.
        activity = std::make_unique<DemoActivity>(server.service(), advanceSeconds);
        printLine(QStringLiteral("demo orders move on every %1 seconds").arg(advanceSeconds));
    }
    printLine(QStringLiteral("SMS codes are written here, since no SMS goes out"));
    // Last of the start-up lines: whoever waits for it has read the ones above.
    printLine(QStringLiteral("listening on 127.0.0.1:%1").arg(bound));
    return app.exec();
}
