#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class AppDelegate;
class QTimer;
class QQuickWindow;
class SecretStore;

// The program's launch around the application delegate's. The stored session decides the first
// screen, and the credential store may still be reading it (the desktop's secret service answers
// later, perhaps after its unlock prompt), so:
//   - the delegate's launch runs once the store is ready;
//   - the window is shown once its first screen is in place, so its first frame is never empty;
//     should the store keep the launch waiting longer than a moment (a hung secret service, an
//     unlock prompt nobody answers), the window shows the launch screen meanwhile;
//   - what the first frame does not need (the network information backend, the search for the
//     system's positioning source) is loaded after it.
// The first frame is written to the log (category shop.startup, debug level).
class Startup : public QObject
{
    Q_OBJECT
public:
    // How long the launch may wait for the store before the window shows the launch screen.
    static constexpr int DefaultLaunchScreenDelayMs = 500;

    Startup(AppDelegate *delegate, SecretStore *secrets, QObject *parent = nullptr);
    void setLaunchScreenDelay(int ms) { m_launchScreenDelayMs = ms; }

    // Launches with the options as soon as the store is ready; the window (may be null) is shown then.
    void start(QQuickWindow *window, const QVariantMap &options = {});
    bool hasLaunched() const { return m_launched; }

signals:
    // The delegate's launch is done: the first screen is chosen.
    void launched();
    // The window's first frame, showing the first screen, is done.
    void firstFrameShown();

private:
    void launch(const QVariantMap &options);
    void showLaunchScreen();
    void showWhenRooted();
    void afterFirstFrame();

    AppDelegate *m_delegate;
    SecretStore *m_secrets;
    QPointer<QQuickWindow> m_window;
    QElapsedTimer m_clock;
    QTimer *m_launchScreenTimer = nullptr;
    int m_launchScreenDelayMs = DefaultLaunchScreenDelayMs;
    bool m_launched = false;
    bool m_shown = false;
};
