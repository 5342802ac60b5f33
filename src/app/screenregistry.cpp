#include "screenregistry.h"

#include <QHash>

namespace {
QHash<QString, ScreenRegistry::Factory> &factories()
{
    static QHash<QString, ScreenRegistry::Factory> map;
    return map;
}
} // namespace

void ScreenRegistry::add(const QString &className, Factory factory)
{
    if (className.isEmpty() || !factory)
        return;
    factories().insert(className, std::move(factory));
}

void ScreenRegistry::remove(const QString &className)
{
    factories().remove(className);
}

ViewController *ScreenRegistry::create(const QString &className)
{
    const auto it = factories().constFind(className);
    if (it == factories().cend())
        return nullptr;
    return (*it)();
}

bool ScreenRegistry::contains(const QString &className)
{
    return factories().contains(className);
}

QStringList ScreenRegistry::classNames()
{
    QStringList names = factories().keys();
    names.sort();
    return names;
}
