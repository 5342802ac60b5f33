#pragma once

#include "keyboardbar.h"
#include "kmrbasecontroller.h"
#include "offlineview.h"
#include "sendorderview.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LocationService;

// The send-orders tab root: today's count in the header band over one of two modes. The platform
// mode ("平台发单") is the strip of the shop's platforms over a batch of rows sent at once with
// "order.add_list"; the off-line mode ("线下发单") is the off-line order form. The left bar button
// switches; a "city" shop only ever has the form. The tab also keeps the device's position for the
// client while it is on screen (until memory runs low), and keeps the "完成" bar that its home shows
// above 216-point keyboards on every screen of the signed-in client.
class KmrSendOrderPage : public KmrBaseController, public SendClickDelegate, public PlatDelegate
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString orderCount READ orderCount NOTIFY orderCountChanged)
    Q_PROPERTY(bool switchPage READ switchPage NOTIFY modeChanged)
    Q_PROPERTY(bool modesBuilt READ modesBuilt NOTIFY modeChanged)
    Q_PROPERTY(SelectPlatView *platView READ platView CONSTANT)
    Q_PROPERTY(SendOrderView *listView READ listView CONSTANT)
    Q_PROPERTY(OffLineView *offLineView READ offLineView CONSTANT)
    Q_PROPERTY(KeyboardBar *keyboardBar READ keyboardBar NOTIFY keyboardBarChanged)

public:
    static const QString SwitchImage;   // "switchPlat.png"
    static const QString AddOrderImage; // "addOrder.png"

    explicit KmrSendOrderPage(QObject *parent = nullptr);
    ~KmrSendOrderPage() override;

    QString orderCount() const { return m_orderCount; }
    // True while the off-line form is shown.
    bool switchPage() const { return m_switchPage; }
    // The strip, rows and form exist once the shop has come.
    bool modesBuilt() const { return m_modesBuilt; }
    SelectPlatView *platView() const { return m_platView; }
    SendOrderView *listView() const { return m_listView; }
    OffLineView *offLineView() const { return m_offLineView; }
    JsonValue whichPlat() const { return m_whichPlat; }
    // The "完成" bar: made when the tab loads, following the keyboard until the tab leaves the window.
    KeyboardBar *keyboardBar() const { return m_keyboardBar; }
    // The device's position source; none before the load and after a memory warning.
    LocationService *locationService() const { return m_locService; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The position source is stopped and let go for good: the tab takes no more fixes.
    void didReceiveMemoryWarning() override;

    // The left bar button: the other mode.
    Q_INVOKABLE void switchPlat();
    // The right bar button: one more row.
    Q_INVOKABLE void addInput();
    // The courier list for the form (a later screen; nothing until it is there).
    void toKmrSwitchCouriersPage();

    void SendClick() override;
    void whichOnePlat(const JsonValue &platformId) override;

    // A pushed notice while the tab is on show: the order-list tab's badge, and the mark there.
    void refershO2OTip(const std::optional<JPushInfo> &info) override;

    void opSuccess(const QVariant &result) override;
    void opFail(const std::optional<QString> &message) override;

signals:
    void orderCountChanged();
    void modeChanged();
    void keyboardBarChanged();

protected:
    void willRetire() override;

private:
    // Sends a request of the tab as its current one, kept as the latest of its kind.
    template <class Operation>
    void request(const JsonObject &params, std::weak_ptr<QvOperation> *latest);
    // Whether the request answering now is the latest of its kind.
    static bool isAnswerTo(const std::weak_ptr<QvOperation> &latest);
    void statsSum();
    void platformGet_list();
    void shop_info();
    void showModes();
    void setModeButtons();
    void takeFix(double latitude, double longitude);

    QString m_orderCount = QStringLiteral("0");
    bool m_switchPage = false;
    bool m_modesBuilt = false;
    SelectPlatView *m_platView;
    SendOrderView *m_listView;
    OffLineView *m_offLineView;
    JsonValue m_whichPlat;
    LocationService *m_locService = nullptr;
    QMetaObject::Connection m_fixConnection;
    KeyboardBar *m_keyboardBar = nullptr;
    // The latest request of each kind: only its answer is applied.
    std::weak_ptr<QvOperation> m_statsRequest;
    std::weak_ptr<QvOperation> m_platformRequest;
    std::weak_ptr<QvOperation> m_shopRequest;
    std::weak_ptr<QvOperation> m_sendRequest;
};
