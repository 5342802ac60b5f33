#include "shopapp.h"

#include "homeinfo.h"
#include "kmrbasecontroller.h"
#include "loginpage.h"
#include "modifypasswordcontroller.h"
#include "screenregistry.h"

#include <QQmlEngine>

// Made by the QML module of this library; calling it keeps the registration in a static build.
extern void qml_register_types_ShopApp();

void shopAppInit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qml_register_types_ShopApp();
    qRegisterMetaType<HomeInfo>();
    ScreenRegistry::add<KmrBaseController>(QStringLiteral("ShopApp"));
    ScreenRegistry::add<LoginPage>(QStringLiteral("ShopApp"));
    ScreenRegistry::add<ModifyPasswordController>(QStringLiteral("ShopApp"));
}

void shopAppSetUpEngine(QQmlEngine *engine)
{
    shopAppInit();
    // The modules of the libraries live under qrc:/<URI>/ (their qmldir files included).
    engine->addImportPath(QStringLiteral("qrc:/"));
}

QUrl shopAppShellUrl()
{
    return QUrl(QStringLiteral("qrc:/ShopApp/qml/Shell.qml"));
}
