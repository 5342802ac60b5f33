#pragma once

#include <QUrl>

class QQmlEngine;

// The application frame's library: registers its screens with the screen registry and its QML
// types. The program and the tests call it once before they make screens or load views; calling it
// again does nothing.
void shopAppInit();

// Prepares a QML engine for the shell and the screens' views (import path of the built-in modules).
void shopAppSetUpEngine(QQmlEngine *engine);

// The QML shell: the phone-sized window that mirrors the Navigator.
QUrl shopAppShellUrl();
