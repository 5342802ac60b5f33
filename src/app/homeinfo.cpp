/*
 * Reads the tab-page list from a resource text into HomeInfo values and turns them into navigation
 * stacks. pages() reads the file and pagesFromText() parses it, sorts the entry keys and converts
 * each entry. pageControllers() makes a root screen per entry through the screen registry and
 * wraps it in a stack that carries the tab's title and images.
 */
#include "homeinfo.h"

#include "navigationstack.h"
#include "qvjsonutility.h"
#include "screenregistry.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHome, "shop.home")

HomeInfo HomeInfo::infoFromDict(const JsonValue &dict)
{
    HomeInfo info;
    info.ID = recordMember(dict, "ClassName");
    info.name = recordMember(dict, "Title");
    info.image = recordMember(dict, "Image");
    info.selectImage = recordMember(dict, "SelectImage");
    info.unLoad = dict["UnLoad"].boolReading();
    return info;
}

QList<HomeInfo> HomeInfo::pages()
{
    QFile file(resourcePath());
    // A missing resource is logged and yields no tabs.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcHome) << "tab-page list missing:" << resourcePath();
        return {};
    }
    return pagesFromText(QString::fromUtf8(file.readAll()));
}

QList<HomeInfo> HomeInfo::pagesFromText(const QString &json)
{
    const std::optional<JsonValue> list = QvJsonUtility::jsonValueFromString(json);
    if (!list || !list->isObject())
        return {};
    const JsonObject &entries = list->toObject();
    QStringList keys = entries.keys();
    // Keys sort as plain strings, so "10" comes before "2"; the order is numeric only for keys of
    // equal width.
    std::sort(keys.begin(), keys.end());
    QList<HomeInfo> pages;
    for (const QString &key : std::as_const(keys))
        pages.append(infoFromDict(entries.value(key)));
    return pages;
}

QList<NavigationStack *> HomeInfo::pageControllers()
{
    return pageControllers(pages());
}

QList<NavigationStack *> HomeInfo::pageControllers(const QList<HomeInfo> &pages)
{
    QList<NavigationStack *> stacks;
    for (const HomeInfo &page : pages) {
        ViewController *root = ScreenRegistry::create(page.ID.text());
        if (!root)
            continue; // logged by the registry
        root->setTitle(page.name.text());
        // The stack is made without a parent; HomePage::setViewControllers takes it over.
        auto *stack = new NavigationStack(root);
        stack->setTabTitle(page.name.text());
        stack->setTabImage(page.image.text());
        stack->setTabSelectedImage(page.selectImage.text());
        stacks.append(stack);
    }
    return stacks;
}
