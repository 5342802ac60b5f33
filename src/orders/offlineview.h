#pragma once

#include "kmruiview.h"
#include "nameindex.h"
#include "records.h"
#include "requestparams.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class GeoCodeSearch;
class KmrSendOrderPage;
class OffLineView;
class QvOperation;

// The address picker over the form: the addresses known for the typed phone, the first chosen;
// "确定" hands the chosen one to the form, "取消" nothing. The view lists them in a scrolling area
// above a fixed button bar, so both buttons stay reachable for any number of addresses.
class AddressAlertPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the off-line form")
    Q_PROPERTY(QStringList array READ array CONSTANT)
    Q_PROPERTY(int row READ row NOTIFY rowChanged)

public:
    AddressAlertPage(const QStringList &addresses, OffLineView *form);

    QStringList array() const { return m_array; }
    int row() const { return m_row; }

    // A row tapped: the chosen one.
    Q_INVOKABLE void chooseRow(int row);
    // 1 "取消", 2 "确定": the picker closes; "确定" hands over the chosen address.
    Q_INVOKABLE void closePage(int tag);

signals:
    void rowChanged();

private:
    QStringList m_array;
    int m_row = 0;
    QPointer<OffLineView> m_form;
};

// The off-line order form: the courier line, the receiver's phone, the amount with the collect
// toggle "垫付货款", the address, an optional remark and "发单". A phone of the right length asks
// for the addresses known for it. "发单" (or the done key of the address or remark) checks the
// fields, takes them as they are then, turns the address into coordinates through the map kit and
// sends "order.add"; from the checks passing until the answer the form sends nothing more.
class OffLineView : public KmrUIView
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen")
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString money READ money WRITE setMoney NOTIFY fieldsChanged)
    Q_PROPERTY(QString address READ address WRITE setAddressText NOTIFY fieldsChanged)
    Q_PROPERTY(QString mark READ mark WRITE setMark NOTIFY fieldsChanged)
    Q_PROPERTY(int dianTag READ dianTag NOTIFY fieldsChanged)
    Q_PROPERTY(QString courierText READ courierText NOTIFY courierChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(AddressAlertPage *picker READ picker NOTIFY pickerChanged)
    Q_PROPERTY(ActionButton *faBtn READ faBtn CONSTANT)

public:
    static const QString DefaultCourierText; // "默认系统为您配送"
    // Geocoding could not be asked or found nothing: the order goes with coordinates "0".
    static constexpr int NotGeocoded = 5;

    explicit OffLineView(QObject *parent = nullptr);
    ~OffLineView() override;

    // The send tab (for the courier line) and the one told after a sent order.
    void setPage(KmrSendOrderPage *page);
    void setShopStatu(std::function<void()> shopStatu) { m_shopStatu = std::move(shopStatu); }
    // The order under way whose courier gets the add-on order.
    void setOrder(const std::optional<OrderList> &order) { m_order = order; }
    std::optional<OrderList> order() const { return m_order; }
    void setCourier(const std::optional<NameIndex> &courier) { m_courier = courier; }
    std::optional<NameIndex> courier() const { return m_courier; }

    QString phone() const { return m_phone; }
    QString money() const { return m_money; }
    QString address() const { return m_address; }
    QString mark() const { return m_mark; }
    int dianTag() const { return m_dianTag; }
    QString courierText() const { return m_courierText; }
    bool busy() const { return m_busy; }
    AddressAlertPage *picker() const { return m_picker; }
    ActionButton *faBtn() const { return m_faBtn; }

    // Typing: the phone asks for its addresses at 11 characters starting with "1", or at 8 starting
    // with anything else.
    void setPhone(const QString &text);
    void setMoney(const QString &text);
    void setAddressText(const QString &text);
    void setMark(const QString &text);

    // The courier line's text for that courier; nothing or "无" forgets the order under way.
    void setTitle(const std::optional<QString> &name);
    Q_INVOKABLE void selectCouriers();
    Q_INVOKABLE void daiClick();
    // "发单", and the done key of the address and remark fields.
    Q_INVOKABLE void butClickOFF();
    Q_INVOKABLE void textFieldShouldReturn(const QString &field);

    // An address from the look-up or the picker, for the phone it was asked for: taken only while
    // that phone is still typed and the address has not been edited since.
    void setAddress(const QString &address, const QString &forPhone);
    void closePicker();

    void opSuccess(const QVariant &result) override;
    void opSuccess(const QVariant &result, const std::optional<QString> &tag) override;
    void opFail(const std::optional<QString> &message) override;

signals:
    void fieldsChanged();
    void courierChanged();
    void busyChanged();
    void pickerChanged();

private:
    void getAddress();
    GeoCodeSearch *geocoder();
    void geocode(const QString &city);
    void onGeoCode(int code, double latitude, double longitude);
    void onReverse(int code, const QString &address, const QString &city);
    void sendOfflineOrder(bool found, double latitude, double longitude);
    void setBusy(bool busy);
    bool isAnswerTo(const std::weak_ptr<QvOperation> &request) const;

    QPointer<KmrSendOrderPage> m_page;
    std::function<void()> m_shopStatu;
    std::optional<OrderList> m_order;
    std::optional<NameIndex> m_courier;
    QString m_phone;
    QString m_money;
    QString m_address;
    QString m_mark;
    int m_dianTag = 2;
    QString m_courierText;
    bool m_busy = false;
    AddressAlertPage *m_picker = nullptr;
    ActionButton *m_faBtn;
    GeoCodeSearch *m_geocoder = nullptr;

    // The address look-up under way: the phone it asked for; the address edits since count.
    std::weak_ptr<QvOperation> m_addressRequest;
    QString m_lookupPhone;
    int m_addressEdits = 0;
    int m_lookupEdits = 0;

    // The order being sent: its fields as they were when the checks passed.
    RequestParams::OffLineOrderFields m_sending;
    bool m_geocoding = false;
    std::weak_ptr<QvOperation> m_sendRequest;
};
