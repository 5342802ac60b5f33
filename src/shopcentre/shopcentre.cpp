/*
 * Sets up the shop-centre library once per process. It runs shopAppInit first, then registers the
 * library's QML types. Finally it adds each of its screens to ScreenRegistry under the
 * "ShopCentre" name, so pages can make a screen by its class name, as WithdrawCashPage does with
 * "WithdrawCashSuccessPage".
 */
#include "shopcentre.h"

#include "aboutuscontroller.h"
#include "bindplatformcontroller.h"
#include "feedbackcontroller.h"
#include "kmrsettingpage.h"
#include "messagecentercontroller.h"
#include "messagedetailcontroller.h"
#include "myaccountcontroller.h"
#include "rechargepage.h"
#include "rechargesuccesscontroller.h"
#include "screenregistry.h"
#include "selectplatformcontroller.h"
#include "shopapp.h"
#include "withdrawcashpage.h"
#include "withdrawcashsuccesspage.h"

// Made by the QML module of this library; calling it keeps the registration in a static build.
extern void qml_register_types_ShopCentre();

void shopCentreInit()
{
    // Later calls return at once. This lets tests and apps call it freely without registering
    // anything twice.
    static bool done = false;
    if (done)
        return;
    // Marked done before any setup runs, so a call that reaches here again during setup returns at
    // once.
    done = true;
    shopAppInit();
    // Registers the library's QML types through the function the QML module generates. Calling it
    // keeps the types in a static build.
    qml_register_types_ShopCentre();
    ScreenRegistry::add<KmrSettingPage>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<AboutUsController>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<MyAccountController>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<WithdrawCashPage>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<WithdrawCashSuccessPage>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<RechargePage>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<RechargeSuccessController>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<FeedBackController>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<MessageCenterController>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<MessageDetailController>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<BindPlatformController>(QStringLiteral("ShopCentre"));
    ScreenRegistry::add<SelectPlatformController>(QStringLiteral("ShopCentre"));
}
