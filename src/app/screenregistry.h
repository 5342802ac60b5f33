#pragma once

#include "viewcontroller.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// Every screen by class name: how to make it and where its view is. The tab-page list, the notice
// routing and screens of other libraries make screens by name without including them; the view
// test loads every registered view.
//
// Each library registers its screens from its init function (shopAppInit, shopOrdersInit,
// shopCentreInit), which the program and the tests call. A screen's view is the file
// qrc:/<module>/qml/<ClassName>View.qml of the library's QML module. A later registration of a
// name replaces the earlier one.
class ScreenRegistry
{
public:
    using Factory = std::function<ViewController *()>;

    ScreenRegistry() = delete;

    // Registers T under its class name, made with its plain constructor, its view in the module
    // (without a module, T shows the view of the registered class it derives from).
    template <class T> static void add(const QString &module = QString())
    {
        add(&T::staticMetaObject, module, [] { return new T; });
    }
    static void add(const QMetaObject *screenClass, const QString &module, Factory factory);
    // A name made by a factory, without a view of its own (stand-ins in tests).
    static void add(const QString &className, Factory factory);
    static void remove(const QString &className);

    // A new screen of that class (the caller owns it) with its arguments set, each to the writable
    // property of that name the screen declares. nullptr, with a logged error, for an unknown class,
    // an argument the screen does not declare or a value its property cannot take.
    static ViewController *create(const QString &className, const QVariantMap &arguments = {});
    static bool contains(const QString &className);
    static QStringList classNames();

    // The view of a screen class; a class that is not registered shows the view of the nearest
    // registered class it derives from. Empty for none.
    static QUrl viewUrl(const QMetaObject *screenClass);
    static QUrl viewUrl(const QString &className);
};
