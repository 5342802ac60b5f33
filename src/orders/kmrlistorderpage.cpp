#include "kmrlistorderpage.h"

KmrListOrderPage::KmrListOrderPage(QObject *parent) : KmrBaseController(parent) {}

QUrl KmrListOrderPage::viewUrl() const
{
    return QUrl(QStringLiteral("qrc:/ShopOrders/qml/KmrListOrderPageView.qml"));
}
