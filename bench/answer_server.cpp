// A static HTTP/1.1 server for the benches: it answers every request on 127.0.0.1 with the bytes of
// one file (status 200, JSON, keep-alive), so that a bench's client and its yardstick talk to the
// same far end in another process, whose own cost is the same for both.
//
//   answer_server FILE
//
// It prints "listening on 127.0.0.1:PORT" once it listens, and stops when its standard input closes
// (the bench that started it ends) or after a minute without a request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int IdleLimitMs = 60'000;
constexpr size_t MaxRequestBytes = 1 << 20;

struct Client
{
    int fd = -1;
    std::string input;
};

// The Content-Length of a request head, 0 when it has none, -1 when it is unreadable.
long contentLength(const std::string &head)
{
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    char *end = nullptr;
    const long n = std::strtol(lower.c_str() + at + 17, &end, 10);
    return n < 0 ? -1 : n;
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            return false;
        }
    }
    return true;
}

// Answers every complete request in the client's input; false when the connection is to close.
bool serve(Client &client, const std::string &answer)
{
    for (;;) {
        const size_t headEnd = client.input.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return client.input.size() <= MaxRequestBytes;
        const long length = contentLength(client.input.substr(0, headEnd + 2));
        if (length < 0 || size_t(length) > MaxRequestBytes)
            return false;
        const size_t end = headEnd + 4 + size_t(length);
        if (client.input.size() < end)
            return true; // the rest of the body is still to come
        client.input.erase(0, end);
        if (!writeAll(client.fd, answer))
            return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: answer_server FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "answer_server: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        std::perror("answer_server");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", int(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::vector<Client> clients;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
        for (const Client &c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), IdleLimitMs);
        if (ready == 0)
            return 0; // idle for too long: the bench has gone
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::perror("answer_server");
            return 1;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (n <= 0)
                return 0; // the bench has ended
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clients.push_back({fd, {}});
            }
        }
        // fds[2 + i] belongs to clients[i] as they were before this round's accept.
        std::vector<int> closing;
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            Client &client = clients[i - 2];
            const ssize_t n = ::recv(client.fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                client.input.append(buffer.data(), size_t(n));
                if (serve(client, answer))
                    continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            closing.push_back(client.fd);
        }
        for (int fd : closing) {
            ::close(fd);
            clients.erase(
                std::find_if(clients.begin(), clients.end(), [fd](const Client &c) { return c.fd == fd; }));
        }
    }
}
