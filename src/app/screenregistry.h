#pragma once

#include "viewcontroller.h"

#include <QString>
#include <QStringList>

#include <functional>

// Screens by class name, so that the tab-page list and the notice routing can make screens of other
// libraries without including them. Each library registers its screens from its init function
// (shopAppInit, shopOrdersInit, shopCentreInit), which the program and the tests call; a later
// registration of a name replaces the earlier one.
class ScreenRegistry
{
public:
    using Factory = std::function<ViewController *()>;

    ScreenRegistry() = delete;

    static void add(const QString &className, Factory factory);
    // Registers T under its class name, made with its plain constructor.
    template <class T> static void add()
    {
        add(QString::fromLatin1(T::staticMetaObject.className()), [] { return new T; });
    }
    static void remove(const QString &className);

    // A new screen of that class (the caller owns it), or nullptr for an unknown name.
    static ViewController *create(const QString &className);
    static bool contains(const QString &className);
    static QStringList classNames();
};
