#include "startup.h"

#include "appdelegate.h"
#include "desktopmapmanager.h"
#include "navigator.h"
#include "reachability.h"
#include "secretstore.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStartup, "shop.startup", QtInfoMsg)

Startup::Startup(AppDelegate *delegate, SecretStore *secrets, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_secrets(secrets)
{
}

void Startup::start(QQuickWindow *window, const QVariantMap &options)
{
    m_clock.start();
    m_window = window;
    // The first screen may start the device location: its source is looked for after the frame.
    if (auto *map = qobject_cast<DesktopMapManager *>(m_delegate->platform().map))
        map->holdBackend();
    if (!m_secrets->isReady()) {
        qCDebug(lcStartup) << "waiting for the credential store";
        // Made only when there is a wait: a store that answers within the delay costs nothing more.
        m_launchScreenTimer = new QTimer(this);
        m_launchScreenTimer->setSingleShot(true);
        connect(m_launchScreenTimer, &QTimer::timeout, this, &Startup::showLaunchScreen);
        m_launchScreenTimer->start(m_launchScreenDelayMs);
    }
    m_secrets->whenReady(this, [this, options] { launch(options); });
}

void Startup::showLaunchScreen()
{
    if (m_launched || !m_window)
        return;
    qCDebug(lcStartup) << "the credential store keeps the launch waiting; the launch screen shows after"
                       << m_clock.elapsed() << "ms";
    m_delegate->window()->showLaunchScreen();
    m_window->show();
}

void Startup::launch(const QVariantMap &options)
{
    if (m_launchScreenTimer)
        m_launchScreenTimer->stop();
    qCDebug(lcStartup) << "credential store ready after" << m_clock.elapsed()
                       << "ms:" << m_secrets->backendName();
    // As on a phone, the first screen appears once the launch has returned (the launch's last
    // steps, such as believing the network reachable, are done before its requests go out).
    m_delegate->window()->holdAppearanceUntilShown();
    m_delegate->didFinishLaunching(options);
    m_launched = true;
    emit launched();
    // The launch always ends with a root; should a notice's routing ever leave none, the window
    // waits for the first one.
    connect(m_delegate->window(), &Navigator::rootChanged, this, &Startup::showWhenRooted);
    showWhenRooted();
}

void Startup::showWhenRooted()
{
    if (m_shown || !m_delegate->window()->rootScreen())
        return;
    m_shown = true;
    disconnect(m_delegate->window(), &Navigator::rootChanged, this, &Startup::showWhenRooted);
    m_delegate->window()->windowWillShow();
    if (!m_window) {
        afterFirstFrame();
        return;
    }
    connect(m_window, &QQuickWindow::frameSwapped, this, &Startup::afterFirstFrame, Qt::SingleShotConnection);
    if (m_window->isVisible())
        m_window->update(); // it shows the launch screen: the next frame has the first screen
    else
        m_window->show();
}

void Startup::afterFirstFrame()
{
    const bool home = m_delegate->window()->rootKind() == Navigator::RootKind::Home;
    qCDebug(lcStartup).noquote() << "first frame shows" << (home ? "the home" : "the sign-in screen")
                                 << "after" << m_clock.elapsed() << "ms";
    if (auto *reachability = qobject_cast<DesktopReachability *>(m_delegate->platform().reachability))
        reachability->loadBackend();
    if (auto *map = qobject_cast<DesktopMapManager *>(m_delegate->platform().map))
        map->loadBackend();
    emit firstFrameShown();
}
