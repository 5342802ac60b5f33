#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class Navigator;
class QQuickItem;
class QQuickWindow;

// Walks the client's window through its screens as a shop would and saves a picture of each. A step
// does something (a tap on the view, or the screen's own action), waits until the screen shows what
// the picture is for and the window has come to rest (no request under way, no picture loading, no
// push under way, two grabs alike), then saves the picture. A step that does not come to rest within
// its time ends the run with a message naming it.
class ScreenshotDriver : public QObject
{
public:
    struct Step
    {
        Step(QString what, std::function<bool()> act, std::function<bool()> shown, QString file = {})
            : what(std::move(what)), act(std::move(act)), shown(std::move(shown)), file(std::move(file))
        {
        }

        QString what;               // named in the message when the step fails
        std::function<bool()> act;  // false: the step cannot be taken
        std::function<bool()> shown; // the screen shows what the picture is for
        QString file;               // saved then; none for a step that only leads on
    };

    ScreenshotDriver(QQuickWindow *window, QString dir, QString phone, QString password);

    // Runs the steps, then quits the application: 0 when every picture was saved, 2 otherwise.
    void start();
    // The files the run saves, in order.
    QStringList files() const;

private:
    QList<Step> steps();
    void beginStep();
    void poll();
    bool atRest();
    void fail(const QString &why);

    Navigator *navigator() const;
    // The first visible item of the window with the object name.
    QQuickItem *item(const QString &objectName) const;
    // A finger's tap on the middle of the item with the object name.
    bool tap(const QString &objectName);
    // A tap on the text field with the object name, then the text committed by the input method.
    bool type(const QString &objectName, const QString &text);

    QQuickWindow *m_window;
    QString m_dir;
    QString m_phone;
    QString m_password;
    QList<Step> m_steps;
    int m_index = -1;
    int m_waitedMs = 0;
    QImage m_lastGrab;
    QTimer m_timer;
};
