#pragma once

#include <QObject>

// What the operating system tells the application as a whole beyond its activity state (which
// comes from QGuiApplication): for now, that memory runs low. The application delegate passes a
// warning on to every screen in the window.
//
// A phone's system raises the warning when it needs memory back; a Linux desktop sends no such
// notice, so there the desktop's adapter raises it only when told to (raiseMemoryWarning).
class PlatformApp : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void raiseMemoryWarning() { emit memoryWarning(); }

signals:
    void memoryWarning();
};
