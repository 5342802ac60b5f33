#include "kmrsendorderpage.h"

KmrSendOrderPage::KmrSendOrderPage(QObject *parent) : KmrBaseController(parent) {}

QUrl KmrSendOrderPage::viewUrl() const
{
    return QUrl(QStringLiteral("qrc:/ShopOrders/qml/KmrSendOrderPageView.qml"));
}
