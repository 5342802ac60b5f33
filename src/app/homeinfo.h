#pragma once

#include "baseinfo.h"

#include <QList>
#include <QString>

class NavigationStack;

// One tab of the home, read from the tab-page list resource (":/TabBarPages.json", an object whose
// values are the tab entries, taken in ascending order of their keys).
class HomeInfo : public BaseInfo
{
    Q_GADGET

public:
    // ID <- "ClassName" (the root screen's class), name <- "Title".
    JsonValue image;       // "Image"
    JsonValue selectImage; // "SelectImage"
    bool unLoad = false;   // "UnLoad" (its boolean reading; nothing uses it)

    static HomeInfo infoFromDict(const JsonValue &dict);

    // The tab pages of the resource, in ascending key order (empty when it cannot be read).
    static QList<HomeInfo> pages();
    // The pages of another list text (tests).
    static QList<HomeInfo> pagesFromText(const QString &json);
    static QString resourcePath() { return QStringLiteral(":/TabBarPages.json"); }

    // One navigation stack per page whose class the screen registry knows: the root made by class
    // name, titled with the page's title, the tab item with its title and images.
    static QList<NavigationStack *> pageControllers();
    static QList<NavigationStack *> pageControllers(const QList<HomeInfo> &pages);
};

Q_DECLARE_METATYPE(HomeInfo)
