// A minimal Qt Quick Controls program: one ApplicationWindow with a header tool bar and a tab bar of
// three buttons, labelled in English, or in Chinese with --chinese. It writes "first frame" to stderr
// when its first frame is on screen and then idles until it is ended.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (app.arguments().contains(QStringLiteral("--chinese")))
        engine.setInitialProperties({{QStringLiteral("chinese"), true}});
    engine.load(QUrl(QStringLiteral("qrc:/StartupMinimal/Main.qml")));
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::fputs("first frame\n", stderr);
            std::fflush(stderr);
        },
        Qt::SingleShotConnection);
    window->show();
    return QGuiApplication::exec();
}
