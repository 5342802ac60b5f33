/*
 * Sets up the orders library once: the app layer first, then the QML types, then each screen class
 * under the module name "ShopOrders". Registering the screens lets them be made by name, as the
 * search form does for its platform picker.
 */
#include "shoporders.h"

#include "addorderpage.h"
#include "cancelordercontroller.h"
#include "historyviewcontroller.h"
#include "kmrlistorderpage.h"
#include "kmrsendorderpage.h"
#include "kmrswitchcourierspage.h"
#include "orderinfopage.h"
#include "ordersearchcontroller.h"
#include "screenregistry.h"
#include "searchresultcontroller.h"
#include "shopapp.h"
#include "todaycountviewcontroller.h"
#include "vxpageviewcontroller.h"

// Made by the QML module of this library; calling it keeps the registration in a static build.
extern void qml_register_types_ShopOrders();

void shopOrdersInit()
{
    // The flag is set before the work, so any later call, even one made during the registration,
    // returns at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The app layer is set up before anything here registers.
    shopAppInit();
    qml_register_types_ShopOrders();
    ScreenRegistry::add<KmrSendOrderPage>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<KmrListOrderPage>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<OrderInfoPage>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<CancelOrderController>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<OrderSearchController>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<SearchResultController>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<KmrSwitchCouriersPage>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<AddOrderPage>(QStringLiteral("ShopOrders"));
    // The statistics screen as the settings tab opens it, and its two pages.
    ScreenRegistry::add(&VxPageViewController::staticMetaObject, QStringLiteral("ShopOrders"),
                        [] { return VxPageViewController::tongJi(); });
    ScreenRegistry::add<TodayCountViewController>(QStringLiteral("ShopOrders"));
    ScreenRegistry::add<HistoryViewController>(QStringLiteral("ShopOrders"));
}
