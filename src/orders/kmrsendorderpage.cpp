#include "kmrsendorderpage.h"

KmrSendOrderPage::KmrSendOrderPage(QObject *parent) : KmrBaseController(parent)
{
    setRole(ScreenRole::SendTab);
}
