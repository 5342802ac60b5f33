#include "kmrsettingpage.h"

KmrSettingPage::KmrSettingPage(QObject *parent) : KmrBaseController(parent)
{
    setRole(ScreenRole::SettingsTab);
}
