// The shop client: one window against the service named in the configuration.
//
//   shop-client [--config FILE] [--device phone:375x667] [--open-url URL] [--notice FILE]
//
// The client runs once per user: a second invocation with --open-url or --notice hands its argument
// to the running client and exits. Given to the first invocation, they become its launch options.

#include "addorderpage.h"
#include "alertviewutil.h"
#include "appdelegate.h"
#include "config.h"
#include "deviceprofile.h"
#include "dialalertutil.h"
#include "instancechannel.h"
#include "kmrlistorderpage.h"
#include "kmrsendorderpage.h"
#include "loginpage.h"
#include "messagealertutil.h"
#include "navigator.h"
#include "orderlistview.h"
#include "pagedlist.h"
#include "platform.h"
#include "pushkit.h"
#include "recordlistmodel.h"
#include "screenregistry.h"
#include "secretstore.h"
#include "shopapp.h"
#include "shopcentre.h"
#include "shoporders.h"
#include "startup.h"
#include "toastservice.h"
#include "uifont.h"
#include "walletkit.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <optional>

Q_LOGGING_CATEGORY(lcMain, "shop.main")

namespace {

std::optional<QString> argumentValue(const QStringList &arguments, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == name && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (arguments.at(i).startsWith(prefix))
            return arguments.at(i).mid(prefix.size());
    }
    return std::nullopt;
}

// Screenshot mode, used by scripts/screenshots only: with SHOP_SCREENSHOT=1 and --screenshot-dir DIR
// the client saves the sign-in screen as DIR/signin.png and the registration's first step as
// DIR/register.png, signs in with --auto-sign-in PHONE:PASSWORD through the sign-in screen's own
// action, saves the home as DIR/home.png, the order list as DIR/orders.png, the detail of its first
// order with a receiver as DIR/order-detail.png, the send tab as DIR/send-platform.png,
// send-picker.png and send-offline.png, the message centre as DIR/messages.png, the settings tab as
// DIR/settings.png, the balance screen as DIR/balance.png, the top-up page as DIR/recharge.png, the
// statistics screen's two pages as DIR/statistics-today.png and DIR/statistics-history.png, the order
// search and its results as DIR/search.png and DIR/search-results.png, the courier list as
// DIR/couriers.png and the add-on order for an accepted order as DIR/add-order.png, and quits.
class ScreenshotMode : public QObject
{
public:
    ScreenshotMode(QQuickWindow *window, QString dir, QString phone, QString password)
        : m_window(window), m_dir(std::move(dir)), m_phone(std::move(phone)), m_password(std::move(password))
    {
        // Let the first frames settle (fonts, images) before each picture; give up after a minute.
        // On a first start the intro pages lie over the sign-in screen: skip them as a user would.
        QTimer::singleShot(1000, this, [this] {
            if (QObject *signIn = AppDelegate::appDeg()->window()->topScreen();
                signIn && signIn->property("introVisible").toBool())
                QMetaObject::invokeMethod(signIn, "dismissIntro");
            QTimer::singleShot(1500, this, [this] { takeSignIn(); });
        });
        QTimer::singleShot(60000, this, [] {
            qCWarning(lcMain) << "screenshot mode: the home did not show up in time";
            QCoreApplication::exit(2);
        });
    }

private:
    bool save(const QString &name)
    {
        const QString path = QDir(m_dir).filePath(name);
        const bool ok = m_window->grabWindow().save(path);
        qCInfo(lcMain).noquote() << (ok ? "saved" : "could not save") << path;
        return ok;
    }

    void takeSignIn()
    {
        Navigator *navigator = AppDelegate::appDeg()->window();
        if (navigator->rootKind() != Navigator::RootKind::SignIn || !save(QStringLiteral("signin.png"))) {
            QCoreApplication::exit(2);
            return;
        }
        auto *signIn = qobject_cast<LoginPage *>(navigator->topScreen());
        if (!signIn) {
            QCoreApplication::exit(2);
            return;
        }
        // The registration's first step, with the captcha picture from the service.
        signIn->registerClick();
        QTimer::singleShot(2500, this, [this, navigator, signIn] {
            if (!save(QStringLiteral("register.png"))) {
                QCoreApplication::exit(2);
                return;
            }
            navigator->pop(false);
            signIn->setTextName(m_phone);
            signIn->setTextPwd(m_password);
            connect(navigator, &Navigator::rootChanged, this, [this, navigator] {
                if (navigator->rootKind() == Navigator::RootKind::Home)
                    QTimer::singleShot(2500, this, [this, navigator] { takeHome(navigator); });
            });
            QTimer::singleShot(600, signIn, &LoginPage::loginClick);
        });
    }

    void takeHome(Navigator *navigator)
    {
        if (!save(QStringLiteral("home.png")))
            QCoreApplication::exit(2);
        else
            takeOrders(navigator);
    }

    void takeMessages(Navigator *navigator)
    {
        // The message centre, as the settings tab opens it.
        ViewController *messages = ScreenRegistry::create(QStringLiteral("MessageCenterController"));
        if (!messages) {
            QCoreApplication::exit(2);
            return;
        }
        messages->setHidesBottomBarWhenPushed(true);
        navigator->selectTab(2);
        navigator->pushOnTab(2, messages, false);
        QTimer::singleShot(2500, this, [this, navigator] {
            if (!save(QStringLiteral("messages.png")))
                QCoreApplication::exit(2);
            else
                takeShopCentre(navigator);
        });
    }

    // The settings tab, the balance screen as its shortcut opens it, and the top-up page with 300元
    // chosen, as the balance screen's "充值" opens it.
    void takeShopCentre(Navigator *navigator)
    {
        navigator->popToRoot(false);
        navigator->selectTab(2);
        QTimer::singleShot(2500, this, [this, navigator] {
            QObject *settings = navigator->topScreen();
            if (!settings || !save(QStringLiteral("settings.png")) ||
                !QMetaObject::invokeMethod(settings, "click", Q_ARG(int, 8))) {
                QCoreApplication::exit(2);
                return;
            }
            QTimer::singleShot(2500, this, [this, navigator] {
                QObject *balance = navigator->topScreen();
                if (!balance || !save(QStringLiteral("balance.png")) ||
                    !QMetaObject::invokeMethod(balance, "click", Q_ARG(int, 2))) {
                    QCoreApplication::exit(2);
                    return;
                }
                QTimer::singleShot(1500, this, [this, navigator] {
                    QObject *recharge = navigator->topScreen();
                    if (!recharge || !QMetaObject::invokeMethod(recharge, "clickBtn", Q_ARG(int, 2))) {
                        QCoreApplication::exit(2);
                        return;
                    }
                    QTimer::singleShot(1000, this, [this, navigator] {
                        if (!save(QStringLiteral("recharge.png")))
                            QCoreApplication::exit(2);
                        else
                            takeStatistics(navigator);
                    });
                });
            });
        });
    }

    // The order search as the list tab's search button opens it, with the week before today as its
    // range, then its results.
    void takeSearch(Navigator *navigator)
    {
        navigator->tabTapped(1);
        navigator->popToRoot(false);
        QObject *list = navigator->topScreen();
        if (!list || !QMetaObject::invokeMethod(list, "searchBtnClick")) {
            QCoreApplication::exit(2);
            return;
        }
        QObject *search = navigator->topScreen();
        const QString weekAgo = QDate::currentDate().addDays(-6).toString(QStringLiteral("yyyy-MM-dd"));
        QMetaObject::invokeMethod(search, "click", Q_ARG(int, 1));
        QMetaObject::invokeMethod(search, "pickerConfirmed", Q_ARG(QString, weekAgo));
        QTimer::singleShot(1500, this, [this, navigator, search] {
            if (!save(QStringLiteral("search.png"))) {
                QCoreApplication::exit(2);
                return;
            }
            QMetaObject::invokeMethod(search, "click", Q_ARG(int, 5));
            QTimer::singleShot(2500, this, [this, navigator] {
                if (!save(QStringLiteral("search-results.png")))
                    QCoreApplication::exit(2);
                else
                    takeCouriers(navigator);
            });
        });
    }

    // The statistics screen as the settings tab opens it: today's page, then the history page
    // chosen by its segment.
    void takeStatistics(Navigator *navigator)
    {
        navigator->popToRoot(false);
        ViewController *statistics = ScreenRegistry::create(QStringLiteral("VxPageViewController"));
        if (!statistics || !navigator->pushOnTab(2, statistics, false)) {
            QCoreApplication::exit(2);
            return;
        }
        QTimer::singleShot(2500, this, [this, navigator, statistics] {
            if (!save(QStringLiteral("statistics-today.png")) ||
                !QMetaObject::invokeMethod(statistics, "segmentClick", Q_ARG(int, 1))) {
                QCoreApplication::exit(2);
                return;
            }
            QTimer::singleShot(2500, this, [this, navigator] {
                if (!save(QStringLiteral("statistics-history.png")))
                    QCoreApplication::exit(2);
                else
                    takeSearch(navigator);
            });
        });
    }

    // The courier list, as the off-line form's courier line opens it on the send tab.
    void takeCouriers(Navigator *navigator)
    {
        ViewController *couriers = ScreenRegistry::create(QStringLiteral("KmrSwitchCouriersPage"));
        if (!couriers) {
            QCoreApplication::exit(2);
            return;
        }
        couriers->setHidesBottomBarWhenPushed(true);
        navigator->selectTab(0);
        navigator->pushOnTab(0, couriers, false);
        QTimer::singleShot(2500, this, [this, navigator] {
            if (!save(QStringLiteral("couriers.png")))
                QCoreApplication::exit(2);
            else
                takeAddOrder(navigator);
        });
    }

    // The add-on order, as the "追加订单" button of an accepted order's row in the order list opens
    // it, with a few typed fields.
    void takeAddOrder(Navigator *navigator)
    {
        navigator->popToRoot(false);
        navigator->tabTapped(1);
        navigator->popToRoot(false);
        QTimer::singleShot(2500, this, [this, navigator] {
            auto *list = qobject_cast<KmrListOrderPage *>(navigator->topScreen());
            RecordListModel *rows = list ? list->listView()->leftData()->model() : nullptr;
            for (int row = 0; rows && row < rows->count(); ++row) {
                const OrderList order = rows->at<OrderList>(row);
                if (order.order_status.text() == QLatin1String("20") && order.is_retry == 2 &&
                    order.courier_id.text() != QLatin1String("0")) {
                    list->listView()->clickBtn(0, row, order.order_id.text());
                    break;
                }
            }
            auto *addOn = qobject_cast<AddOrderPage *>(navigator->topScreen());
            if (!addOn) {
                QCoreApplication::exit(2);
                return;
            }
            OffLineView *form = addOn->offLineView();
            form->setPhone(QStringLiteral("0755321"));
            form->setMoney(QStringLiteral("25"));
            form->daiClick();
            form->setAddressText(QStringLiteral("深圳市南山区海德三道126号"));
            QTimer::singleShot(1500, this, [this] { QCoreApplication::exit(save("add-order.png") ? 0 : 2); });
        });
    }

    // The order-list tab with the demo orders, then an order's detail, as taps open them.
    void takeOrders(Navigator *navigator)
    {
        navigator->tabTapped(1);
        QTimer::singleShot(2500, this, [this, navigator] {
            QObject *list = navigator->topScreen();
            QObject *view = list ? list->property("listView").value<QObject *>() : nullptr;
            QObject *pending = view ? view->property("leftData").value<QObject *>() : nullptr;
            QObject *model = pending ? pending->property("model").value<QObject *>() : nullptr;
            // The detail of the first order with a receiver (else the first), so that it shows every part.
            auto rowAt = [model](int row) {
                QVariantMap order;
                QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariantMap, order), Q_ARG(int, row));
                return order;
            };
            const int count = model ? model->property("count").toInt() : 0;
            int shownRow = count > 0 ? 0 : -1;
            for (int row = 0; row < count; ++row) {
                const QString phone = rowAt(row).value(QStringLiteral("receive_phone")).toString();
                if (!phone.isEmpty() && phone != QStringLiteral("无")) {
                    shownRow = row;
                    break;
                }
            }
            const QVariantMap shown = shownRow >= 0 ? rowAt(shownRow) : QVariantMap();
            if (shownRow < 0 || !save(QStringLiteral("orders.png"))) {
                QCoreApplication::exit(2);
                return;
            }
            QMetaObject::invokeMethod(view, "rowClick", Q_ARG(int, 0), Q_ARG(int, shownRow),
                                      Q_ARG(QString, shown.value(QStringLiteral("order_id")).toString()));
            QTimer::singleShot(2500, this, [this, navigator] {
                if (!save(QStringLiteral("order-detail.png")))
                    QCoreApplication::exit(2);
                else
                    takeSend(navigator);
            });
        });
    }

    // The send tab in both modes, with a few typed fields, and the address picker of the off-line
    // form for a receiver with two addresses.
    void takeSend(Navigator *navigator)
    {
        navigator->selectTab(0);
        QTimer::singleShot(2500, this, [this, navigator] {
            auto *send = qobject_cast<KmrSendOrderPage *>(navigator->topScreen());
            if (!send || send->switchPage()) {
                QCoreApplication::exit(2);
                return;
            }
            SendOrderView *rows = send->listView();
            send->addInput();
            rows->setOrderId(0, QStringLiteral("635997934301"));
            rows->setOrderMoney(0, QStringLiteral("36.5"));
            rows->IsCollect(0);
            QTimer::singleShot(1000, this, [this, navigator, send] {
                if (!save(QStringLiteral("send-platform.png"))) {
                    QCoreApplication::exit(2);
                    return;
                }
                send->switchPlat();
                OffLineView *form = send->offLineView();
                form->setMoney(QStringLiteral("42"));
                form->setMark(QStringLiteral("放前台"));
                form->setPhone(QStringLiteral("13612345678"));
                QTimer::singleShot(2000, this, [this, navigator, form] {
                    if (!save(QStringLiteral("send-picker.png"))) {
                        QCoreApplication::exit(2);
                        return;
                    }
                    if (AddressAlertPage *picker = form->picker())
                        picker->closePage(2);
                    QTimer::singleShot(1000, this, [this, navigator] {
                        if (!save(QStringLiteral("send-offline.png")))
                            QCoreApplication::exit(2);
                        else
                            takeMessages(navigator);
                    });
                });
            });
        });
    }

    QQuickWindow *m_window;
    QString m_dir;
    QString m_phone;
    QString m_password;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("kelmora"));
    QGuiApplication::setApplicationName(QStringLiteral("shop-client"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("商户端"));
    const QStringList arguments = QGuiApplication::arguments();

    // A second invocation hands its address or notice to the running client.
    if (InstanceChannel::tryForward(arguments))
        return 0;
    // The client runs once per user: a plain second start leaves the running window alone.
    if (InstanceChannel::isRunning()) {
        qCInfo(lcMain) << "the client is already running";
        return 0;
    }

    Config::loadFromArguments(arguments);
    if (!DeviceProfile::loadFromArguments(arguments))
        qCWarning(lcMain) << "unreadable device profile, the default phone is used";

    // The credential store starts reading now (the desktop's secret service answers later); the
    // stored session it holds decides the first screen.
    SecretStore *secrets = SecretStore::current();

    InstanceChannel channel;
    if (!channel.listen())
        qCWarning(lcMain) << "another client holds the instance channel; addresses are not forwarded here";

    shopAppInit();
    shopOrdersInit();
    shopCentreInit();

    AppDelegate *delegate = AppDelegate::appDeg();
    const Platform platform =
        Platform::desktop(Config::current(), PlatformOptions::fromArguments(arguments), &app);
    delegate->setPlatform(platform);
    // Return addresses opened inside the client (the desktop wallet's) reach the delegate.
    ReturnAddressHandler returnAddresses([delegate](const QUrl &url) { delegate->openUrl(url); });

    delegate->applicationStateChanged(QGuiApplication::applicationState());
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, delegate,
                     &AppDelegate::applicationStateChanged);

    // Launch options from the command line.
    QVariantMap options;
    std::optional<QUrl> openedWith;
    // The address passes the check the hand-over applies to a forwarded one.
    if (const std::optional<QUrl> url = InstanceChannel::openUrlArgument(arguments)) {
        openedWith = url;
        options.insert(AppDelegate::LaunchUrlKey, *openedWith);
    }
    std::optional<QVariantMap> laterNotice;
    if (const std::optional<QString> file = argumentValue(arguments, QStringLiteral("--notice"))) {
        QString error;
        if (const std::optional<QVariantMap> notice = InstanceChannel::readNoticeFile(*file, &error)) {
            if (notice->contains(QStringLiteral("push_data")) || notice->contains(QStringLiteral("aps")))
                options.insert(AppDelegate::LaunchRemoteNotificationKey, *notice);
            else
                laterNotice = notice;
        } else {
            qCWarning(lcMain).noquote() << "notice file not read:" << error;
        }
    }

    UiFont::applyToApplication();
    QQmlApplicationEngine engine;
    shopAppSetUpEngine(&engine);
    engine.setInitialProperties({
        {QStringLiteral("navigator"), QVariant::fromValue(delegate->window())},
        {QStringLiteral("toast"), QVariant::fromValue(ToastService::instance())},
        {QStringLiteral("reloginAlert"), QVariant::fromValue(AlertViewUtil::sharedManager()->alertView())},
        {QStringLiteral("noticeAlert"), QVariant::fromValue(MessageAlertUtil::sharedManager()->alertView())},
        {QStringLiteral("dialAlert"), QVariant::fromValue(DialAlertUtil::sharedManager()->alertView())},
    });
    engine.load(shopAppShellUrl());
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    // The launch waits for the credential store; the window shows with its first screen in place.
    Startup startup(delegate, secrets);
    QObject::connect(&startup, &Startup::launched, delegate, [&] {
        // As the platform does after a launch by address: the address follows the launch.
        if (openedWith)
            delegate->openUrl(*openedWith);
        if (laterNotice)
            platform.push->deliverNotice(*laterNotice);
        QObject::connect(&channel, &InstanceChannel::openUrlRequested, delegate, &AppDelegate::openUrl);
        QObject::connect(&channel, &InstanceChannel::noticeReceived, platform.push,
                         [push = platform.push](const QVariantMap &notice) { push->deliverNotice(notice); });
    });
    startup.start(window, options);

    std::unique_ptr<ScreenshotMode> screenshots;
    const std::optional<QString> shotDir = argumentValue(arguments, QStringLiteral("--screenshot-dir"));
    if (qEnvironmentVariable("SHOP_SCREENSHOT") == QLatin1String("1") && shotDir && window) {
        const QString account =
            argumentValue(arguments, QStringLiteral("--auto-sign-in")).value_or(QString());
        const qsizetype colon = account.indexOf(QLatin1Char(':'));
        screenshots = std::make_unique<ScreenshotMode>(window, *shotDir, account.left(colon),
                                                       colon < 0 ? QString() : account.mid(colon + 1));
    }

    return QGuiApplication::exec();
}
