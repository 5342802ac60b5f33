/*
 * Keeps one process-wide table from class name to Entry, filled by add and read by create,
 * contains, classNames and viewUrl. create calls the entry's factory, then setArguments writes
 * each argument into the writable property of the same name, deleting the screen if any argument
 * fails. viewUrl walks up the class chain so an unregistered subclass shows a base class's view.
 */
#include "screenregistry.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMetaProperty>

Q_LOGGING_CATEGORY(lcScreens, "shop.app.screens")

namespace {
// screenClass is null for entries added by name only; viewUrl is empty when the entry has no
// module.
struct Entry
{
    const QMetaObject *screenClass = nullptr;
    QUrl viewUrl;
    ScreenRegistry::Factory factory;
};

QHash<QString, Entry> &entries()
{
    // A function-local static is built on first use, so registering from init functions does not
    // depend on the order in which globals are initialised.
    static QHash<QString, Entry> map;
    return map;
}

// Sets each argument to the screen's writable property of that name; false (and nothing more set)
// when one is not declared or cannot take its value.
bool setArguments(ViewController *screen, const QVariantMap &arguments)
{
    const QMetaObject *meta = screen->metaObject();
    QList<QPair<QMetaProperty, QVariant>> values;
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        // A key the class does not declare gives index -1 and so an invalid property.
        const int index = meta->indexOfProperty(it.key().toLatin1().constData());
        const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
        if (!property.isValid() || !property.isWritable()) {
            qCCritical(lcScreens).nospace() << meta->className() << " declares no argument " << it.key();
            return false;
        }
        QVariant value = it.value();
        // The conversion works on a copy: the string "1" given to an int property is converted to
        // 1, while a value that cannot convert fails the whole call.
        if (value.metaType() != property.metaType() && !value.convert(property.metaType())) {
            qCCritical(lcScreens).nospace()
                << meta->className() << "." << it.key() << " cannot take " << it.value().metaType().name();
            return false;
        }
        // Every value is checked before any is written, so a failure leaves the screen untouched.
        values.append({property, value});
    }
    for (const auto &[property, value] : values)
        property.write(screen, value);
    return true;
}
} // namespace

void ScreenRegistry::add(const QMetaObject *screenClass, const QString &module, Factory factory)
{
    if (!screenClass || !factory)
        return;
    const QString name = QString::fromLatin1(screenClass->className());
    // RegisterSendPage in "ShopApp" gets qrc:/ShopApp/qml/RegisterSendPageView.qml.
    const QUrl url =
        module.isEmpty() ? QUrl() : QUrl(QStringLiteral("qrc:/%1/qml/%2View.qml").arg(module, name));
    entries().insert(name, Entry{screenClass, url, std::move(factory)});
}

void ScreenRegistry::add(const QString &className, Factory factory)
{
    if (className.isEmpty() || !factory)
        return;
    entries().insert(className, Entry{nullptr, QUrl(), std::move(factory)});
}

void ScreenRegistry::remove(const QString &className)
{
    entries().remove(className);
}

ViewController *ScreenRegistry::create(const QString &className, const QVariantMap &arguments)
{
    const auto it = entries().constFind(className);
    if (it == entries().cend()) {
        qCCritical(lcScreens) << "no screen is registered as" << className;
        return nullptr;
    }
    ViewController *screen = it->factory();
    // A null from the factory is returned as it is, without any arguments being set.
    if (screen && !setArguments(screen, arguments)) {
        // The caller never receives the half-set screen, so it is deleted here.
        delete screen;
        return nullptr;
    }
    return screen;
}

bool ScreenRegistry::contains(const QString &className)
{
    return entries().contains(className);
}

QStringList ScreenRegistry::classNames()
{
    QStringList names = entries().keys();
    // The hash's order is arbitrary; sorting gives a stable list.
    names.sort();
    return names;
}

QUrl ScreenRegistry::viewUrl(const QMetaObject *screenClass)
{
    // An unregistered subclass of KmrBaseController finds no entry of its own and returns
    // KmrBaseController's ShopApp view.
    for (const QMetaObject *meta = screenClass; meta; meta = meta->superClass()) {
        const auto it = entries().constFind(QString::fromLatin1(meta->className()));
        if (it != entries().cend() && !it->viewUrl.isEmpty())
            return it->viewUrl;
    }
    return QUrl();
}

QUrl ScreenRegistry::viewUrl(const QString &className)
{
    const auto it = entries().constFind(className);
    if (it == entries().cend())
        return QUrl();
    // Entries added by name only have no class to walk, so they return their stored URL, which is
    // empty.
    return it->screenClass ? viewUrl(it->screenClass) : it->viewUrl;
}
