#include "kmrsettingpage.h"

KmrSettingPage::KmrSettingPage(QObject *parent) : KmrBaseController(parent) {}

QUrl KmrSettingPage::viewUrl() const
{
    return QUrl(QStringLiteral("qrc:/ShopCentre/qml/KmrSettingPageView.qml"));
}
