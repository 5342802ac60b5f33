#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <QString>

// The network reachability monitor that every screen watches.
//
// One shared instance. startNotifier() posts a report of the current state through the event
// loop (never synchronously: the first report arrives after the caller's current work, so the
// real state wins over anything the launch sets meanwhile), and from then on one report on every
// change. A report is the signal reachabilityChanged(); observers read stateText() and
// isReachable() from the monitor.
class ReachabilityMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The texts of the four states.
    static inline const QString NotInitialized = QStringLiteral("Not initialized");
    static inline const QString NotAvailable = QStringLiteral("Not available");
    static inline const QString WiFi = QStringLiteral("WiFi");
    static inline const QString WWAN = QStringLiteral("WWAN");

    // The shared monitor: the one installed with setShared(), else a desktop monitor made on first
    // use (a child of the application object).
    static ReachabilityMonitor *shared();
    // Installs the shared monitor (tests install a fake; nullptr goes back to the desktop one).
    // The monitor is not owned; once destroyed it is forgotten.
    static void setShared(ReachabilityMonitor *monitor);

    // Posts the current state once (queued) and reports every later change.
    virtual void startNotifier() = 0;
    // "Not initialized", "Not available", "WiFi" or "WWAN".
    virtual QString stateText() const = 0;
    // True exactly for "WiFi" and "WWAN".
    bool isReachable() const;

signals:
    void reachabilityChanged();
};

// What the desktop monitor reads: QNetworkInformation's values, behind an interface so that the
// mapping and the reporting can be driven without a network backend.
class ReachabilitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // False when no backend could be loaded: the monitor then reports "WiFi" so the client works.
    virtual bool available() const = 0;
    virtual QNetworkInformation::Reachability reachability() const = 0;
    virtual QNetworkInformation::TransportMedium transportMedium() const = 0;

signals:
    void changed();
};

// The source on QNetworkInformation (loads a backend with the Reachability feature).
class NetworkInformationSource : public ReachabilitySource
{
    Q_OBJECT
public:
    explicit NetworkInformationSource(QObject *parent = nullptr);
    bool available() const override;
    QNetworkInformation::Reachability reachability() const override;
    QNetworkInformation::TransportMedium transportMedium() const override;

private:
    QPointer<QNetworkInformation> m_info;
};

// The source on the kernel's routing table: the network is online while a default route
// exists (IPv4 or IPv6, a unicast route of length 0 outside the local table) and disconnected
// otherwise, the rule the desktop's own network monitor applies when no network manager tells
// more. Route changes arrive on a netlink socket; each burst of them re-reads the table. It knows
// no transport medium. Unlike a QNetworkInformation backend it loads no library: the glib one
// costs the client several megabytes. A network that a network manager would call a captive
// portal counts as online here; requests then fail as on any broken network.
class RouteReachabilitySource : public ReachabilitySource
{
    Q_OBJECT
public:
    explicit RouteReachabilitySource(QObject *parent = nullptr);
    ~RouteReachabilitySource() override;

    // False when the routing table cannot be read (no netlink here): use another source.
    bool available() const override;
    QNetworkInformation::Reachability reachability() const override;
    QNetworkInformation::TransportMedium transportMedium() const override;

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

private:
    bool readTable();
    void onEvents();

    int m_events = -1;
    int m_query = -1;
    quint32 m_sequence = 0;
    bool m_available = false;
    bool m_online = false;
};

// The desktop monitor. Maps Online + Cellular to "WWAN", Online otherwise to "WiFi",
// Disconnected/Local/Site to "Not available", Unknown to "Not initialized".
class DesktopReachability : public ReachabilityMonitor
{
    Q_OBJECT
public:
    // Takes ownership of the source. Without one, loadBackend() makes one: a
    // RouteReachabilitySource, or without netlink a NetworkInformationSource. Loading a
    // QNetworkInformation backend takes time a start cannot spare, so the program does it after its
    // first frame. Until then the monitor reports nothing and its state is "Not initialized".
    explicit DesktopReachability(ReachabilitySource *source = nullptr, QObject *parent = nullptr);

    // Makes the source unless there is one; a started notifier then reports.
    void loadBackend();

    void startNotifier() override;
    QString stateText() const override;

    static QString stateTextFor(QNetworkInformation::Reachability reachability,
                                QNetworkInformation::TransportMedium medium);

private:
    void onSourceChanged();
    void postReport();

    ReachabilitySource *m_source = nullptr;
    bool m_notifying = false;
    QString m_lastReported;
};
