#pragma once

#include <QHostAddress>
#include <QObject>

#include <optional>

// What the kernel's routing table answers, behind an interface so that a test can script a table
// (no default route, no route at all) without changing the machine's.
class RouteTable : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the table cannot be read at all (no netlink here).
    virtual bool available() const = 0;
    // Whether packets to the address have a route: a unicast or local route; an unreachable,
    // prohibited or blackhole route counts as none. Nothing when the table cannot be asked now.
    virtual std::optional<bool> routeTo(const QHostAddress &address) = 0;
    // Whether a default route exists (IPv4 or IPv6, a unicast route of length 0 outside the local
    // table). Nothing when the table cannot be read now.
    virtual std::optional<bool> hasDefaultRoute() = 0;

signals:
    // Routes were added or removed: ask again.
    void changed();
};

// The kernel's table over netlink: route changes arrive on a subscribed socket (each burst of them
// is one changed()); questions go over a second socket as a route lookup or a dump of the table.
// It loads no library: a QNetworkInformation backend (glib) costs the client several megabytes.
class KernelRouteTable : public RouteTable
{
    Q_OBJECT
public:
    explicit KernelRouteTable(QObject *parent = nullptr);
    ~KernelRouteTable() override;

    bool available() const override { return m_available; }
    std::optional<bool> routeTo(const QHostAddress &address) override;
    std::optional<bool> hasDefaultRoute() override;

    // What one reply to the route dump numbered `sequence` holds (bytes of netlink messages; those
    // of other numbers are skipped): whether one of its routes is a default route, whether the dump
    // ended, whether it failed (an error message or a message cut short) and whether the kernel
    // marks it as interrupted by a change of the table.
    struct Scan
    {
        bool defaultRoute = false;
        bool done = false;
        bool failed = false;
        bool interrupted = false;
    };
    static Scan scanRouteMessages(const char *bytes, qsizetype size, quint32 sequence);
    // What the reply to the route lookup numbered `sequence` says: a usable route (true), none
    // (false: an error such as "network unreachable", or a route of a type that carries nothing), or
    // nothing when the reply holds no answer to it or is cut short.
    static std::optional<bool> scanLookupReply(const char *bytes, qsizetype size, quint32 sequence);

private:
    void onEvents();

    int m_events = -1;
    int m_query = -1;
    quint32 m_sequence = 0;
    bool m_available = false;
};
