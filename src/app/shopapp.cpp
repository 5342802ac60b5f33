#include "shopapp.h"

#include "alertviewpage.h"
#include "artworkprovider.h"
#include "captchapicture.h"
#include "homeinfo.h"
#include "kmrbasecontroller.h"
#include "loginpage.h"
#include "modifypasswordcontroller.h"
#include "registerfouthpage.h"
#include "registerpage.h"
#include "registersendpage.h"
#include "registerthiredpage.h"
#include "screenregistry.h"
#include "shoptypepage.h"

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
    ScreenRegistry::add<RegisterPage>(QStringLiteral("ShopApp"));
    ScreenRegistry::add<RegisterSendPage>(QStringLiteral("ShopApp"));
    ScreenRegistry::add<AlertViewPage>(QStringLiteral("ShopApp"));
    ScreenRegistry::add<RegisterThiredPage>(QStringLiteral("ShopApp"));
    ScreenRegistry::add<ShopTypePage>(QStringLiteral("ShopApp"));
    ScreenRegistry::add<RegisterFouthPage>(QStringLiteral("ShopApp"));
}

void shopAppSetUpEngine(QQmlEngine *engine)
{
    shopAppInit();
    // The modules of the libraries live under qrc:/<URI>/ (their qmldir files included).
    engine->addImportPath(QStringLiteral("qrc:/"));
    // The image captchas of the registration steps.
    if (!engine->imageProvider(QStringLiteral("captcha")))
        engine->addImageProvider(QStringLiteral("captcha"), CaptchaPicture::createProvider());
    // The artwork the views show.
    if (!engine->imageProvider(ArtworkProvider::Id))
        engine->addImageProvider(ArtworkProvider::Id, new ArtworkProvider);
}

QUrl shopAppShellUrl()
{
    return QUrl(QStringLiteral("qrc:/ShopApp/qml/Shell.qml"));
}
