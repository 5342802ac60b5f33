// Requests per second of the sandbox service run as its own process (shop-sandbox, demo data, data in
// memory), from clients in other threads of this process: 1, 8, 32 and 128 connections, each a thread
// with one kept-alive connection that sends its next request when the answer to the last one is in.
// Two methods: a read ("order.get_list", page one of the pending tab, ten orders) and a write
// ("order.add", an off-line order). Each level runs for a fixed time after a short warm-up; it prints
// requests per second, the latency's p50 and p99, and the sandbox's resident memory after the level.
// The request bodies are signed once before the clients start (the sandbox does not refuse a repeated
// body), so the clients spend their time on the wire, not on signing. Last, the read with one
// connection again, beside 8 clients that pipeline signed "version.get" requests and never read the
// answers: how long a normal client waits beside them, half a second after they begin (their answers
// still flow into the system's socket buffers) and 5 s later (the sandbox holds them back).
//
//   bench_sandbox [--seconds S]   (default 3 seconds a level)

#include "config.h"
#include "qvjsonutility.h"
#include "signutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#ifndef SANDBOX_EXE
#error "SANDBOX_EXE (the shop-sandbox executable) must be defined by the build"
#endif

namespace {

// One kept-alive HTTP connection to the sandbox.
class Connection
{
public:
    explicit Connection(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        const int one = 1;
        // An answer that takes longer counts as a failure.
        const timeval answerWait{10, 0};
        if (m_fd >= 0) {
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &answerWait, sizeof answerWait);
        }
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Posts a prepared request and reads the whole answer; its body, or nothing when the connection
    // failed or the status is not 200.
    std::optional<QByteArray> post(const QByteArray &request)
    {
        if (!send(request))
            return std::nullopt;
        qsizetype headEnd = -1;
        while ((headEnd = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (!receive())
                return std::nullopt;
        }
        const QByteArray head = m_buffer.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        if (at < 0)
            return std::nullopt;
        const qsizetype length = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        while (m_buffer.size() < headEnd + 4 + length) {
            if (!receive())
                return std::nullopt;
        }
        const bool ok = head.startsWith("http/1.1 200");
        QByteArray body = m_buffer.mid(headEnd + 4, length);
        m_buffer.remove(0, headEnd + 4 + length);
        return ok ? std::optional<QByteArray>(body) : std::nullopt;
    }

    // Sends all of the bytes; false when the connection failed.
    bool send(const QByteArray &bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // Ends the connection both ways; a send blocked on it returns.
    void shutDown() { ::shutdown(m_fd, SHUT_RDWR); }

    static QByteArray request(const QByteArray &body)
    {
        return QByteArrayLiteral("POST /rest HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ") +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    bool receive()
    {
        char chunk[16384];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }

    int m_fd = -1;
    QByteArray m_buffer;
};

std::optional<double> residentMb(qint64 pid, const char *field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

bool succeeded(const QByteArray &answer)
{
    const auto value = QvJsonUtility::jsonValueFromUtf8(answer);
    return value && (*value)["errcode"].text() == QLatin1String("10000");
}

struct Level
{
    int requests = 0;
    int failures = 0;
    double seconds = 0;
    std::vector<qint64> latencies; // ns
};

// `connections` threads post the request over their own connection until the time is up.
Level runLevel(quint16 port, const QByteArray &request, int connections, double seconds)
{
    std::vector<std::vector<qint64>> latencies{size_t(connections)};
    std::atomic<int> failures = 0;
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::atomic<bool> stop = false;
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Connection connection(port);
            ++ready;
            while (!go)
                std::this_thread::yield();
            if (!connection.isOpen()) {
                ++failures;
                return;
            }
            auto &mine = latencies[size_t(c)];
            mine.reserve(100000);
            while (!stop) {
                QElapsedTimer one;
                one.start();
                const std::optional<QByteArray> answer = connection.post(request);
                if (!answer || !succeeded(*answer)) {
                    ++failures;
                    if (!answer)
                        return;
                }
                mine.push_back(one.nsecsElapsed());
            }
        });
    }
    while (ready < connections)
        std::this_thread::yield();
    QElapsedTimer clock;
    clock.start();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    Level level;
    level.seconds = double(clock.nsecsElapsed()) / 1e9;
    level.failures = failures;
    for (const auto &mine : latencies)
        level.latencies.insert(level.latencies.end(), mine.begin(), mine.end());
    level.requests = int(level.latencies.size());
    std::sort(level.latencies.begin(), level.latencies.end());
    return level;
}

// A client on a thread of its own that pipelines the request over one connection and never reads the
// answers, until stopped or until the sandbox closes the connection.
class NeverReader
{
public:
    NeverReader(quint16 port, const QByteArray &request) : m_connection(port)
    {
        QByteArray batch;
        while (batch.size() < 64 * 1024)
            batch += request;
        m_thread = std::thread([this, batch] {
            while (!m_stop && m_connection.send(batch)) {
            }
        });
    }
    ~NeverReader()
    {
        m_stop = true;
        m_connection.shutDown();
        m_thread.join();
    }
    NeverReader(const NeverReader &) = delete;
    NeverReader &operator=(const NeverReader &) = delete;

private:
    Connection m_connection;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

double percentileMs(const std::vector<qint64> &sorted, double p)
{
    return sorted.empty() ? 0 : double(sorted[size_t(p * double(sorted.size() - 1))]) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype secondsAt = args.indexOf(QStringLiteral("--seconds"));
    const double seconds =
        secondsAt >= 0 && secondsAt + 1 < args.size() ? std::max(0.5, args.at(secondsAt + 1).toDouble()) : 3.0;
    Config::setCurrent(Config::defaults());

    QProcess sandbox;
    sandbox.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SHOP_CONFIG"));
    sandbox.setProcessEnvironment(env);
    sandbox.start(QStringLiteral(SANDBOX_EXE), {QStringLiteral("--port"), QStringLiteral("0"),
                                                QStringLiteral("--advance"), QStringLiteral("0")});
    QByteArray out;
    quint16 port = 0;
    QString phone;
    QString password;
    while (port == 0 && sandbox.waitForReadyRead(30000)) {
        out += sandbox.readAllStandardOutput();
        const QRegularExpressionMatch demo =
            QRegularExpression(QStringLiteral("demo shop: phone (\\S+), password (\\S+)")).match(QString::fromUtf8(out));
        if (demo.hasMatch()) {
            phone = demo.captured(1);
            password = demo.captured(2);
        }
        const QRegularExpressionMatch listening =
            QRegularExpression(QStringLiteral("listening on 127.0.0.1:(\\d+)")).match(QString::fromUtf8(out));
        if (listening.hasMatch())
            port = quint16(listening.captured(1).toUInt());
    }
    if (port == 0 || phone.isEmpty()) {
        std::fprintf(stderr, "bench_sandbox: the sandbox did not start: %s\n", out.constData());
        return 1;
    }
    const qint64 pid = sandbox.processId();

    // One sign-in of the demo shop; its session serves every client.
    Connection signIn(port);
    const auto login = signIn.post(Connection::request(
        SignUtil::sign(QStringLiteral("shop.login"),
                       JsonObject{{QStringLiteral("shop_phone"), phone}, {QStringLiteral("password"), password}})
            .value()
            .toUtf8()));
    const auto answer = login ? QvJsonUtility::jsonValueFromUtf8(*login) : std::nullopt;
    if (!answer || !(*answer)["data"]["shop_session"].isString()) {
        std::fprintf(stderr, "bench_sandbox: the demo shop could not sign in\n");
        return 1;
    }
    const JsonValue shop = (*answer)["data"];
    const JsonObject read = {{QStringLiteral("shop_id"), shop["shop_id"]},
                             {QStringLiteral("shop_session"), shop["shop_session"]},
                             {QStringLiteral("order_status"), QStringLiteral("10,20,30")},
                             {QStringLiteral("page_size"), QStringLiteral("10")},
                             {QStringLiteral("page_no"), QStringLiteral("1")},
                             {QStringLiteral("order_by"), QStringLiteral("1")}};
    const JsonObject write = {{QStringLiteral("shop_id"), shop["shop_id"]},
                              {QStringLiteral("shop_session"), shop["shop_session"]},
                              {QStringLiteral("actual_amount"), QStringLiteral("25.5")},
                              {QStringLiteral("is_collect"), QStringLiteral("1")},
                              {QStringLiteral("receive_phone"), QStringLiteral("13512345678")},
                              {QStringLiteral("address"), QStringLiteral("深圳市南山区科技园")},
                              {QStringLiteral("latitude"), QStringLiteral("22.540503")},
                              {QStringLiteral("longitude"), QStringLiteral("113.934528")}};
    const struct
    {
        const char *title;
        QByteArray request;
    } methods[] = {
        {"order.get_list (read)",
         Connection::request(SignUtil::sign(QStringLiteral("order.get_list"), read).value().toUtf8())},
        {"order.add (write)",
         Connection::request(SignUtil::sign(QStringLiteral("order.add"), write).value().toUtf8())},
    };
    for (const auto &method : methods) {
        const auto probe = signIn.post(method.request);
        if (!probe || !succeeded(*probe)) {
            std::fprintf(stderr, "bench_sandbox: %s is refused: %s\n", method.title,
                         probe ? probe->constData() : "no answer");
            return 1;
        }
    }

    const double idleMb = residentMb(pid).value_or(0);
    std::printf("shop-sandbox as its own process (in-memory data), clients in threads of this process, one "
                "kept-alive connection each, %.1f s a level; sandbox resident at start %.1f MB\n",
                seconds, idleMb);
    std::printf("  %-24s %5s %10s %9s %9s %7s %12s\n", "method", "conns", "req/s", "p50 ms", "p99 ms",
                "failed", "sandbox MB");
    for (const auto &method : methods) {
        for (const int connections : {1, 8, 32, 128}) {
            runLevel(port, method.request, connections, std::min(0.5, seconds / 4)); // warm-up
            const Level level = runLevel(port, method.request, connections, seconds);
            std::printf("  %-24s %5d %10.0f %9.3f %9.3f %7d %12.1f\n", method.title, connections,
                        double(level.requests) / level.seconds, percentileMs(level.latencies, 0.5),
                        percentileMs(level.latencies, 0.99), level.failures, residentMb(pid).value_or(0));
            std::fflush(stdout);
        }
    }
    {
        const QByteArray version =
            Connection::request(SignUtil::sign(QStringLiteral("version.get"), JsonObject()).value().toUtf8());
        std::vector<std::unique_ptr<NeverReader>> neverReaders;
        for (int i = 0; i < 8; ++i)
            neverReaders.push_back(std::make_unique<NeverReader>(port, version));
        // First while their answers still flow into the system's socket buffers, then once those are
        // full and the sandbox holds them back.
        std::printf("  beside 8 clients that pipeline \"version.get\" and never read the answers:\n");
        double started = 0;
        for (const double waitSeconds : {0.5, 5.0}) {
            std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
            started += waitSeconds;
            const Level level = runLevel(port, methods[0].request, 1, seconds);
            const QByteArray title =
                QByteArrayLiteral("read, from ") + QByteArray::number(started, 'f', 1) + " s";
            std::printf("  %-24s %5d %10.0f %9.3f %9.3f %7d %12.1f   slowest %.1f ms\n", title.constData(), 1,
                        double(level.requests) / level.seconds, percentileMs(level.latencies, 0.5),
                        percentileMs(level.latencies, 0.99), level.failures, residentMb(pid).value_or(0),
                        percentileMs(level.latencies, 1.0));
            std::fflush(stdout);
            started += level.seconds;
        }
    }
    std::printf("sandbox peak resident %.1f MB\n", residentMb(pid, "VmHWM:").value_or(0));
    sandbox.terminate();
    sandbox.waitForFinished(5000);
    return 0;
}
