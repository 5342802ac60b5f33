/*
 * Builds the settings tab once on first load: the stored shop's name, the rows, and frames from
 * the device size. Every appearance refreshes the balance figure with a shop.get, and taps are
 * routed by tag to pushed screens, the dialer or the sign-out alert. Order-notice pushes set the
 * order tab's badge and hand the notice to that tab's root screen through its interface.
 */
#include "kmrsettingpage.h"

#include "alertmodel.h"
#include "appdelegate.h"
#include "config.h"
#include "dialer.h"
#include "homepage.h"
#include "kmrlayout.h"
#include "navigationstack.h"
#include "operations.h"
#include "ordernoticemarker.h"
#include "requestparams.h"
#include "screenregistry.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "shop.centre.settings")

const QString KmrSettingPage::BalanceScreen = QStringLiteral("MyAccountController");
const QString KmrSettingPage::StatisticsScreen = QStringLiteral("VxPageViewController");
const QString KmrSettingPage::MessageCentreScreen = QStringLiteral("MessageCenterController");
const QString KmrSettingPage::BindPlatformScreen = QStringLiteral("BindPlatformController");
const QString KmrSettingPage::FeedbackScreen = QStringLiteral("FeedBackController");
const QString KmrSettingPage::ModifyPasswordScreen = QStringLiteral("ModifyPasswordController");
const QString KmrSettingPage::AboutScreen = QStringLiteral("AboutUsController");
const QString KmrSettingPage::LogoutMessage = QStringLiteral("是否注销?");

namespace {
constexpr qreal RowHeight = 44;
constexpr int RowCount = 6;
} // namespace

// Lays everything out from the screen width. The header is 72 tall with the name and branch inside
// it, three equal shortcuts below it are separated by half-point lines, and the scroll area
// follows after a gap. For example, a 320-wide phone gets shortcuts 106.67 wide at x 0, 107.17 and
// 214.33.
SettingFrames KmrSettingPage::framesFor(const DeviceProfile &device)
{
    const qreal w = device.width();
    const qreal third = w / 3;
    SettingFrames f;
    f.gap = device.longSide() <= 568 ? 10 : 16;
    f.header = QRectF(0, 0, w, 72);
    f.name = QRectF(0, 20, w, 16);
    f.branch = QRectF(0, f.name.bottom() + 6, w, 16);
    f.account = QRectF(0, 72, third, 72);
    f.statistics = QRectF(f.account.right() + 0.5, 72, third, 72);
    f.messages = QRectF(f.statistics.right() + 0.5, 72, third, 72);
    f.scroll = QRectF(0, f.account.bottom() + f.gap, w, 0);
    // 7 × 44 + 16 = 324 points, taller than the six rows, which end at 274.5 with a 10-point gap.
    f.contentHeight = 7 * RowHeight + 16;
    // Rows start half a point down and follow each other every 44 points. With a 10-point gap the
    // offsets are 0.5, 44.5, 88.5, 142.5, 186.5 and 230.5.
    qreal y = 0.5;
    for (int i = 0; i < RowCount; ++i) {
        // A gap between the telephone row and password change.
        if (i == 3)
            y += f.gap;
        f.rowY.append(y);
        y += RowHeight;
    }
    return f;
}

QVariantList KmrSettingPage::rowsFor(const QString &servicePhone)
{
    // Each row is a map the view reads by key. The line flag is off on the telephone and sign-out
    // rows, the last of each group, and the tags skip 5, matching the cases in click.
    auto row = [](int tag, const char *icon, const QString &text, bool line) {
        return QVariantMap{{QStringLiteral("tag"), tag},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("line"), line}};
    };
    return {row(1, "ic_bdpt", QStringLiteral("绑定平台"), true),
            row(2, "ic_yjfk", QStringLiteral("意见反馈"), true),
            row(3, "ic_kfdh", QStringLiteral("客服电话 ") + servicePhone, false),
            row(4, "ic_xgmm", QStringLiteral("修改密码"), true),
            row(6, "ic_gywm", QStringLiteral("关于我们"), true),
            row(7, "ic_zxdl", QStringLiteral("注销登录"), false)};
}

KmrSettingPage::KmrSettingPage(QObject *parent)
    : KmrBaseController(parent), m_logoutAlert(new AlertModel(this))
{
    setRole(ScreenRole::SettingsTab);
    m_logoutAlert->setMessage(LogoutMessage);
    m_logoutAlert->setButtons({QStringLiteral("取消"), QStringLiteral("确定")});
    m_logoutAlert->setHandler([this](int index) { logoutAlertClicked(index); });
}

KmrSettingPage::~KmrSettingPage() = default;

void KmrSettingPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    setBackgroundColor(KmrLayout::colorWithHex(0xF0F0F0));
    initView();
}

void KmrSettingPage::initView()
{
    // The guard builds the header, rows and frames once, even if the view loads again.
    if (m_viewBuilt)
        return;
    m_viewBuilt = true;
    // Without a stored shop record the name and branch stay empty.
    const std::optional<JsonValue> shop = ShopInfo::getShopInfo();
    m_shopName = shop ? (*shop)["shop_name"].text() : QString();
    m_branchName = shop ? (*shop)["branch_name"].text() : QString();
    m_rows = rowsFor(Config::current().servicePhone);
    m_frames = framesFor(DeviceProfile::current());
    // The frames first: the rows that come with the header take their places from them.
    emit framesChanged();
    emit headerChanged();
}

void KmrSettingPage::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    getShopInfo();
}

void KmrSettingPage::getShopInfo()
{
    auto op = makeOperation<ShopInfoOperation>(this, RequestParams::shopGet(RequestParams::IdSource::Stored));
    setOperation(op);
    op->executeOp();
}

void KmrSettingPage::opSuccess(const QVariant &result)
{
    // Only a ShopInfo answer counts; other results on this page are ignored, and an unchanged
    // figure emits nothing.
    if (!isCurrentAnswer() || result.metaType() != QMetaType::fromType<ShopInfo>())
        return;
    const QString figure = qvariant_cast<ShopInfo>(result).valid_balance.text();
    if (figure == m_balanceText)
        return;
    m_balanceText = figure;
    emit balanceTextChanged();
}

void KmrSettingPage::click(int tag)
{
    // Tags 1 to 7 are the rows (5 is not used), and 8 to 10 are the three shortcuts; unknown tags
    // do nothing.
    switch (tag) {
    case 1:
        pushScreen(BindPlatformScreen);
        break;
    case 2:
        pushScreen(FeedbackScreen);
        break;
    case 3:
        // The page stays; where the desktop has no telephone handler or it fails, the number shows
        // in the "请手动拨打" alert.
        if (Dialer *dialer = AppDelegate::appDeg()->platform().dialer)
            dialer->dial(Config::current().servicePhone);
        break;
    case 4:
        pushScreen(ModifyPasswordScreen);
        break;
    case 6:
        pushScreen(AboutScreen);
        break;
    case 7:
        m_logoutAlert->show();
        break;
    case 8:
        pushScreen(BalanceScreen);
        break;
    case 9:
        pushScreen(StatisticsScreen);
        break;
    case 10:
        pushScreen(MessageCentreScreen);
        break;
    default:
        break;
    }
}

void KmrSettingPage::pushScreen(const QString &name)
{
    // A screen that is not registered (yet) is logged by the registry; the tap does nothing.
    ViewController *screen = ScreenRegistry::create(name);
    if (!screen)
        return;
    // Pushed screens hide the tab bar.
    screen->setHidesBottomBarWhenPushed(true);
    push(screen, true);
}

void KmrSettingPage::logoutAlertClicked(int index)
{
    // Only index 1, "确定", signs out.
    if (index != 1)
        return;
    AppDelegate::appDeg()->signOut();
}

void KmrSettingPage::refershO2OTip(const std::optional<JPushInfo> &info)
{
    AppDelegate *app = AppDelegate::appDeg();
    const qint64 badge = app->badgeNumber();
    // With no badge count nothing changes, not even the marks.
    if (badge == 0)
        return;
    // The order list is the second tab; a missing bar or tab leaves everything alone.
    HomePage *home = tabBarController();
    if (!home || home->count() < 2 || !home->tab(1))
        return;
    // The badge is written before the marks, so it shows even when no notice came along or the
    // root screen takes no marks.
    home->tab(1)->setBadgeValue(QString::number(quint64(badge)));
    // The order list marks the notice (its class lives in another library: reached by its interface).
    if (!info)
        return;
    if (auto *orderList = dynamic_cast<OrderNoticeMarker *>(home->tab(1)->rootScreen()))
        orderList->Biaoji(*info);
    else
        qCInfo(lcSettings) << "the order list takes no marks";
}
