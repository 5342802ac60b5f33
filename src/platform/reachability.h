#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <QString>

class RouteTable;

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

// The source on the kernel's routing table, asked for the service's host: the network counts as
// online while the service can be reached from here, that is
//   - always for a loopback host ("localhost", a name under ".localhost", 127.0.0.0/8, ::1): the
//     service runs on this machine, with or without a network;
//   - for an address, while the table has a route to it (a subnet route on a network without a
//     default route included);
//   - for any other name (or none), while a default route exists: the name is not resolved here.
// It re-asks on every change of the table. It knows no transport medium. A network that a network
// manager would call a captive portal counts as online here; requests then fail as on any broken
// network.
class RouteReachabilitySource : public ReachabilitySource
{
    Q_OBJECT
public:
    // Takes ownership of the table; without one it reads the kernel's.
    explicit RouteReachabilitySource(const QString &serviceHost = QString(), RouteTable *table = nullptr,
                                     QObject *parent = nullptr);

    // False when the routing table cannot be read (no netlink here): use another source.
    bool available() const override;
    QNetworkInformation::Reachability reachability() const override;
    QNetworkInformation::TransportMedium transportMedium() const override;

    // Whether the host names this machine: "localhost", a name under ".localhost", or a loopback
    // address.
    static bool isLoopbackHost(const QString &host);

private:
    // Asks the table again; false when it gave no answer (the last one stands).
    bool refresh();
    void onTableChanged();

    QString m_host;
    RouteTable *m_table = nullptr;
    bool m_available = false;
    bool m_online = false;
};

// The desktop monitor. Maps Online + Cellular to "WWAN", Online otherwise to "WiFi",
// Disconnected/Local/Site to "Not available", Unknown to "Not initialized". A service on a loopback
// host is reachable ("WiFi") whatever the source says, once there is one.
class DesktopReachability : public ReachabilityMonitor
{
    Q_OBJECT
public:
    // Takes ownership of the source. Without one, loadBackend() makes one: a
    // RouteReachabilitySource for the service host, or without netlink a NetworkInformationSource. Loading a
    // QNetworkInformation backend takes time a start cannot spare, so the program does it after its
    // first frame. Until then the monitor reports nothing and its state is "Not initialized".
    explicit DesktopReachability(ReachabilitySource *source = nullptr, QObject *parent = nullptr);

    // The host of the service the client talks to (the configured endpoint's): the routing table is
    // asked for it. Set before loadBackend().
    void setServiceHost(const QString &host) { m_serviceHost = host; }
    QString serviceHost() const { return m_serviceHost; }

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
    QString m_serviceHost;
    bool m_notifying = false;
    QString m_lastReported;
};
