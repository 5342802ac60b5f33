/*
 * Runs the off-line order form. Typing a phone of the right length starts an address look-up; its
 * answer either fills the address or opens an AddressAlertPage picker. "发单" checks the fields,
 * copies them into m_sending and sets the form busy. The address is then geocoded: a known city
 * geocodes it directly, a known position is first reverse-geocoded to a city, and any failure
 * sends with found false and zero coordinates. Answers are matched to their request through weak
 * pointers to the operations, and a look-up answer is dropped if the phone changed or the address
 * was edited since it began.
 */
#include "offlineview.h"

#include "appdelegate.h"
#include "deviceprofile.h"
#include "geocodesearch.h"
#include "kmrlayout.h"
#include "kmrsendorderpage.h"
#include "mapmanager.h"
#include "operations.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOffLine, "shop.orders.offline")

const QString OffLineView::DefaultCourierText = QStringLiteral("默认系统为您配送");

AddressAlertPage::AddressAlertPage(const QStringList &addresses, OffLineView *form)
    : QObject(form), m_array(addresses), m_form(form)
{
}

void AddressAlertPage::chooseRow(int row)
{
    // Out-of-range rows and the row already chosen are ignored, so rowChanged fires only on a real
    // change.
    if (row < 0 || row >= m_array.size() || row == m_row)
        return;
    m_row = row;
    emit rowChanged();
}

void AddressAlertPage::closePage(int tag)
{
    // m_form is a QPointer, so a tap after the form is gone does nothing.
    if (!m_form)
        return;
    // The picker's object name holds the phone it was opened for, so setAddress refuses the choice
    // if another phone has been typed since; any tag but 2 only closes.
    if (tag == 2 && m_row >= 0 && m_row < m_array.size())
        m_form->setAddress(m_array.at(m_row), objectName());
    m_form->closePicker();
}

// The send button is built once, 215 wide on a small device profile and 259 otherwise.
OffLineView::OffLineView(QObject *parent)
    : KmrUIView(parent), m_courierText(DefaultCourierText),
      m_faBtn(buttonString(QStringLiteral("发单"), KmrLayout::isSmall(DeviceProfile::current()) ? 215 : 259,
                           [this] { butClickOFF(); }))
{
}

OffLineView::~OffLineView() = default;

void OffLineView::setPage(KmrSendOrderPage *page)
{
    m_page = page;
}

void OffLineView::setPhone(const QString &text)
{
    if (text == m_phone)
        return;
    m_phone = text;
    emit fieldsChanged();
    // For example, "13800138000" (11 characters starting with "1") and "62345678" (8 characters,
    // not starting with "1") both start a look-up, while "12345678" starts none.
    const bool mobile = text.startsWith(QLatin1Char('1')) && text.size() == 11;
    const bool other = !text.isEmpty() && !text.startsWith(QLatin1Char('1')) && text.size() == 8;
    if (mobile || other)
        getAddress();
}

void OffLineView::setMoney(const QString &text)
{
    if (text == m_money)
        return;
    m_money = text;
    emit fieldsChanged();
}

void OffLineView::setAddressText(const QString &text)
{
    if (text == m_address)
        return;
    m_address = text;
    // Every change, typed or filled in, bumps this counter; a look-up remembers its value and
    // refuses to fill the field once it has moved.
    ++m_addressEdits;
    emit fieldsChanged();
}

void OffLineView::setMark(const QString &text)
{
    if (text == m_mark)
        return;
    m_mark = text;
    emit fieldsChanged();
}

void OffLineView::setTitle(const std::optional<QString> &name)
{
    // No name, or "无", leaves the courier text as it was and only forgets the order under way.
    if (!name || *name == QStringLiteral("无")) {
        m_order.reset();
        return;
    }
    m_courierText = *name + QStringLiteral("为您配送");
    emit courierChanged();
}

void OffLineView::selectCouriers()
{
    if (m_page)
        m_page->toKmrSwitchCouriersPage();
}

void OffLineView::daiClick()
{
    // Flips between 1 and 2; the form starts at 2 and returns to 2 after each sent order.
    m_dianTag = m_dianTag == 1 ? 2 : 1;
    emit fieldsChanged();
}

void OffLineView::getAddress()
{
    // Each look-up replaces the last one here, so an older look-up's answer no longer passes
    // isAnswerTo.
    auto op = makeOperation<OrderAddressOperation>(this, RequestParams::orderGetAddress(m_phone));
    m_addressRequest = op;
    m_lookupPhone = m_phone;
    m_lookupEdits = m_addressEdits;
    op->executeOp();
}

void OffLineView::opSuccess(const QVariant &result, const std::optional<QString> &tag)
{
    Q_UNUSED(tag)
    // Only the latest look-up, and only while its phone is typed and the address untouched.
    if (!isAnswerTo(m_addressRequest) || m_phone != m_lookupPhone || m_addressEdits != m_lookupEdits)
        return;
    const QStringList addresses = result.toStringList();
    // One address fills the field directly, several open a new picker for this phone, and an empty
    // list changes nothing.
    if (addresses.size() == 1) {
        setAddress(addresses.first(), m_lookupPhone);
    } else if (addresses.size() > 1) {
        closePicker();
        m_picker = new AddressAlertPage(addresses, this);
        m_picker->setObjectName(m_lookupPhone);
        emit pickerChanged();
    }
}

void OffLineView::setAddress(const QString &address, const QString &forPhone)
{
    if (forPhone != m_phone || m_addressEdits != m_lookupEdits)
        return;
    setAddressText(address);
    // The filled address counts as untouched for a later answer of the same phone.
    m_lookupEdits = m_addressEdits;
}

void OffLineView::closePicker()
{
    if (!m_picker)
        return;
    // deleteLater rather than delete, since this runs from inside the picker's own closePage.
    m_picker->deleteLater();
    m_picker = nullptr;
    emit pickerChanged();
}

void OffLineView::textFieldShouldReturn(const QString &field)
{
    // Only the done key of the address and remark fields sends; leaving a field does not.
    if (field == QLatin1String("address") || field == QLatin1String("mark"))
        butClickOFF();
}

void OffLineView::butClickOFF()
{
    // A second "发单" or done key while a send is under way does nothing.
    if (m_busy)
        return;
    if (m_phone.isEmpty()) {
        makeToast(QStringLiteral("请输入手机号码"), 2.0);
        return;
    }
    if (m_money.isEmpty()) {
        makeToast(QStringLiteral("请输入订单金额"), 2.0);
        return;
    }
    if (m_address.isEmpty()) {
        makeToast(QStringLiteral("请输入地址"), 2.0);
        return;
    }
    // From here until the answer the form sends nothing more, and sends the fields as they are now.
    setBusy(true);
    // Starts from fresh fields so that courier ids from an earlier send do not carry over when no
    // courier or order is set now.
    m_sending = RequestParams::OffLineOrderFields();
    m_sending.actual_amount = m_money;
    m_sending.is_collect = m_dianTag;
    m_sending.receive_phone = m_phone;
    m_sending.address = m_address;
    m_sending.remark = m_mark;
    if (m_courier)
        m_sending.chosenCourierId = m_courier->firstName;
    if (m_order)
        m_sending.orderCourierId = m_order->courier_id;

    AppDelegate *app = AppDelegate::appDeg();
    // Set while a geocoding answer is awaited; onReverse and onGeoCode ignore answers otherwise,
    // and sendOfflineOrder clears it, so the order is sent only once.
    m_geocoding = true;
    if (const std::optional<QString> city = app->city()) {
        geocode(*city);
    } else if (app->lan() && app->lon()) {
        GeoCodeSearch *search = geocoder();
        if (!search || !search->reverseGeoCode(app->lan()->toDouble(), app->lon()->toDouble())) {
            qCInfo(lcOffLine).noquote() << QStringLiteral("反geo检索发送失败");
            sendOfflineOrder(false, 0, 0);
        }
    } else {
        sendOfflineOrder(false, 0, 0);
    }
}

GeoCodeSearch *OffLineView::geocoder()
{
    // Created on first use and connected once; with no map manager it returns null, and the
    // callers send without coordinates.
    if (!m_geocoder) {
        MapManager *map = AppDelegate::appDeg()->platform().map;
        if (!map)
            return nullptr;
        m_geocoder = map->createGeoCodeSearch(this);
        connect(m_geocoder, &GeoCodeSearch::onGetGeoCodeResult, this, &OffLineView::onGeoCode);
        connect(m_geocoder, &GeoCodeSearch::onGetReverseGeoCodeResult, this, &OffLineView::onReverse);
    }
    return m_geocoder;
}

void OffLineView::geocode(const QString &city)
{
    GeoCodeSearch *search = geocoder();
    if (!search || !search->geoCode(city, m_sending.address))
        sendOfflineOrder(false, 0, 0);
}

void OffLineView::onReverse(int code, const QString &address, const QString &city)
{
    Q_UNUSED(address)
    if (!m_geocoding)
        return;
    if (code != 0) {
        sendOfflineOrder(false, 0, 0);
        return;
    }
    // The city found is stored, so the next send can geocode it directly without a reverse search.
    AppDelegate::appDeg()->setCity(city);
    geocode(city);
}

void OffLineView::onGeoCode(int code, double latitude, double longitude)
{
    if (m_geocoding)
        sendOfflineOrder(code == 0, latitude, longitude);
}

void OffLineView::sendOfflineOrder(bool found, double latitude, double longitude)
{
    m_geocoding = false;
    // When nothing was found, the order goes with latitude and longitude 0.
    m_sending.geocoded = found;
    m_sending.latitude = latitude;
    m_sending.longitude = longitude;
    if (!found)
        qCInfo(lcOffLine).noquote() << QStringLiteral("抱歉，未找到结果");
    auto op = makeOperation<OffLineOperation>(this, RequestParams::orderAdd(m_sending));
    m_sendRequest = op;
    op->executeOp();
}

void OffLineView::opSuccess(const QVariant &result)
{
    Q_UNUSED(result)
    if (!isAnswerTo(m_sendRequest))
        return;
    setBusy(false);
    makeToast(QStringLiteral("发单成功"), 2.0);
    // After a sent order the fields clear and the counter moves, so a look-up still under way can
    // no longer fill the address.
    m_phone.clear();
    m_money.clear();
    m_address.clear();
    m_mark.clear();
    m_dianTag = 2;
    ++m_addressEdits;
    emit fieldsChanged();
    if (m_shopStatu)
        m_shopStatu();
}

void OffLineView::opFail(const std::optional<QString> &message)
{
    // The look-up's failures reach nobody; a re-login of the look-up does not end a send.
    if (!isAnswerTo(m_sendRequest))
        return;
    setBusy(false);
    // A failure without a message only ends the busy state.
    if (message)
        makeToast(message, 2.0);
}

bool OffLineView::isAnswerTo(const std::weak_ptr<QvOperation> &request) const
{
    const QvOperation *answering = QvOperation::answering();
    // An expired request locks to null, and a null answering operation is refused, so two nulls
    // never count as a match.
    return answering && answering == request.lock().get();
}

void OffLineView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The button stays disabled for as long as the form is busy.
    m_faBtn->setEnabled(!busy);
    emit busyChanged();
}
