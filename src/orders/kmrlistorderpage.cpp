#include "kmrlistorderpage.h"

KmrListOrderPage::KmrListOrderPage(QObject *parent) : KmrBaseController(parent)
{
    setRole(ScreenRole::OrderListTab);
}
