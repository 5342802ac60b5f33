/*
 * Drives the balance screen. The shop record gives the balance figure and where it is laid out.
 * The chosen day's records page through a PagedList, whose loadPage signal calls getBalanceList
 * with m_currentDate. Both requests pass through setOperation, so opSuccess sorts the answers by
 * type, and the stored shop request and the list's latest request keep older answers out. The day
 * picker's choice resets the day, clears the rows and loads page 1 again.
 */
#include "myaccountcontroller.h"

#include "kmrlayout.h"
#include "nsutil.h"
#include "operations.h"
#include "recordlistmodel.h"
#include "requestparams.h"
#include "screenregistry.h"

#include <QFont>

#include <cmath>

const QString MyAccountController::EmptyText = QStringLiteral("暂无明细");
const QString MyAccountController::WithdrawScreen = QStringLiteral("WithdrawCashPage");
const QString MyAccountController::RechargeScreen = QStringLiteral("RechargePage");

QString BalanceCell::tradeTime(const JsonValue &createTime)
{
    if (!createTime.isString())
        return QString();
    const QString text = createTime.toString();
    // A "yyyy-MM-dd HH:mm:ss" text has 19 characters, and mid(11, 5) takes its "HH:mm". Sixteen
    // characters is the least length that reaches index 15.
    return text.size() >= 16 ? text.mid(11, 5) : QString();
}

QString BalanceCell::balanceLine(const JsonValue &balance)
{
    return QStringLiteral("余额:%1").arg(balance.text());
}

BalanceFrames MyAccountController::framesFor(const DeviceProfile &device, const QString &figure)
{
    BalanceFrames f;
    // Only the device's longer side picks the size class; every height and font size below follows
    // from it.
    f.small = device.longSide() <= 568;
    f.margin = f.small ? 10 : 14;
    f.headerHeight = f.small ? 70 : 90;
    f.buttonHeight = f.small ? 34 : 40;
    f.dayRowHeight = f.small ? 54 : 60;
    f.captionHeight = f.small ? 33 : 42;
    f.rowHeight = f.small ? 63 : 66;
    f.figureFontSize = f.small ? 30 : 36;
    f.unitFontSize = f.small ? 12 : 16;

    QFont figureFont;
    figureFont.setPixelSize(f.figureFontSize);
    QFont unitFont;
    unitFont.setPixelSize(f.unitFontSize);
    // Four screen widths by 1000 points are enough that the measured text never wraps.
    const QSizeF unbounded(device.width() * 4, 1000);
    const QSizeF figureSize =
        KmrLayout::sizeWithString(figure.isEmpty() ? QStringLiteral("0") : figure, figureFont, unbounded);
    const QSizeF unitSize = KmrLayout::sizeWithString(QStringLiteral("元"), unitFont, unbounded);
    // The pair is centred as one block, its width cut to whole points.
    const qreal pairWidth = std::floor(figureSize.width() + unitSize.width());
    f.figure = QRectF((device.width() - pairWidth) / 2, (f.headerHeight - figureSize.height()) / 2,
                      figureSize.width(), figureSize.height());
    // The unit's bottom sits 5 points above the figure's bottom. With the header at 70, the figure
    // 36 high and the unit 14 high: the figure runs from 17 to 53, and the unit's top is 53 - 5 -
    // 14 = 34.
    f.unit = QRectF(f.figure.right(), f.figure.bottom() - 5 - unitSize.height(), unitSize.width(),
                    unitSize.height());
    return f;
}

QString MyAccountController::yearOf(const QString &day)
{
    // For "yyyy-MM-dd" the digits become "yyyyMMdd". A shorter text gives shorter pieces and no
    // error.
    const QString digits = QString(day).remove(QLatin1Char('-'));
    return QStringLiteral("%1年").arg(digits.left(4));
}

QString MyAccountController::monthOf(const QString &day)
{
    const QString digits = QString(day).remove(QLatin1Char('-'));
    return QStringLiteral("%1月 %2日").arg(digits.mid(4, 2), digits.mid(6, 2));
}

MyAccountController::MyAccountController(QObject *parent)
    : KmrBaseController(parent), m_records(new PagedList(RecordListModel::of<BalanceInfo>(), EmptyText,
                                                         PagedList::EmptyFirstPage::ClearsRows, this)),
      m_dayPicker(new DayPicker(this))
{
    setRole(ScreenRole::Balance);
    m_records->model()->addRole("tradeTime", [](const QVariant &record, int) {
        return BalanceCell::tradeTime(qvariant_cast<BalanceInfo>(record).create_time);
    });
    m_records->model()->addRole("balanceLine", [](const QVariant &record, int) {
        return BalanceCell::balanceLine(qvariant_cast<BalanceInfo>(record).balance);
    });
    // The page is asked for the day current at request time, so pull-down and pull-up always
    // follow the last chosen day.
    connect(m_records, &PagedList::loadPage, this, [this](int page) { getBalanceList(m_currentDate, page); });
    connect(m_dayPicker, &DayPicker::chosen, this, [this](int, const QString &day) { dayChosen(day); });
    // Until the first shop answer the header is laid out for "0".
    m_frames = framesFor(DeviceProfile::current(), QString());
}

MyAccountController::~MyAccountController() = default;

void MyAccountController::viewDidLoad()
{
    // The screen sets itself up without the base's load steps.
    ViewController::viewDidLoad();
    setNavigationLeft(BackImage, [this] { click(0); });
    setTitle(QStringLiteral("我的余额"));
    setBackgroundColor(QColor(230, 230, 230));
    // The day must be set here, because viewDidAppear's pullDown reads m_currentDate at once.
    setDay(NSUtil::getNowDate());
}

void MyAccountController::viewDidAppear(bool animated)
{
    KmrBaseController::viewDidAppear(animated);
    getShopInfo();
    m_records->pullDown();
}

void MyAccountController::setDay(const QString &day)
{
    m_currentDate = day;
    m_year = yearOf(day);
    m_month = monthOf(day);
    emit dayChanged();
}

void MyAccountController::getShopInfo()
{
    auto op = makeOperation<ShopInfoOperation>(this, RequestParams::shopGet(RequestParams::IdSource::Stored));
    // The weak pointer marks the latest shop request without keeping it alive. A later getShopInfo
    // replaces it, so answers to older requests are ignored.
    m_shopRequest = op;
    setOperation(op);
    op->executeOp();
}

void MyAccountController::getBalanceList(const QString &day, int page)
{
    // Without a day no request is sent, and applyFailure still ends the refresher.
    if (day.isEmpty()) {
        m_records->applyFailure();
        return;
    }
    auto op = makeOperation<BalanceOperation>(this, RequestParams::balanceGetList(day, page));
    // The list remembers this request, so that its applyPage and applyFailure can tell its own
    // latest answer from older ones.
    m_records->setLatest(op);
    setOperation(op);
    op->executeOp();
}

void MyAccountController::opSuccess(const QVariant &result)
{
    if (result.metaType() == QMetaType::fromType<ShopInfo>())
        applyShop(result);
    else if (result.metaType() == QMetaType::fromType<JsonValue>())
        applyBalancePage(qvariant_cast<JsonValue>(result));
    else
        m_records->applyFailure(); // a list answer without an envelope: the refresher ends
}

void MyAccountController::applyShop(const QVariant &result)
{
    // Only the latest "shop.get" sets the figure (the list request has replaced it as current).
    const QvOperation *answering = QvOperation::answering();
    // With no answering operation known, the answer is applied anyway.
    if (answering && answering != m_shopRequest.lock().get())
        return;
    const QString figure = qvariant_cast<ShopInfo>(result).valid_balance.text();
    if (figure != m_balanceText) {
        m_balanceText = figure;
        emit balanceTextChanged();
    }
    const BalanceFrames frames = framesFor(DeviceProfile::current(), figure);
    // The layout is redone for each new figure, but framesChanged fires only when a frame actually
    // moves.
    if (frames != m_frames) {
        m_frames = frames;
        emit framesChanged();
    }
}

void MyAccountController::applyBalancePage(const JsonValue &answer)
{
    const JsonValue data = answer["data"];
    // No page in the answer: nothing changes, but the refresher ends.
    if (!data.isObject()) {
        m_records->applyFailure();
        return;
    }
    const std::optional<QList<BalanceInfo>> rows = rowsFromArray<BalanceInfo>(data["list"]);
    // A missing or unreadable list is passed on as an empty QVariant. When applyPage rejects the
    // answer, the spending stays as it was.
    if (!m_records->applyPage(rows ? QVariant::fromValue(*rows) : QVariant(), countReading(data["pages"])))
        return;
    const QString spend = data["spend_amount"].text();
    if (spend != m_spendAmount) {
        m_spendAmount = spend;
        emit spendAmountChanged();
    }
}

void MyAccountController::opFail(const std::optional<QString> &message)
{
    // Failures of both the list and the latest "shop.get" are told; an older request's are not.
    const QvOperation *answering = QvOperation::answering();
    const bool latestShop = answering && answering == m_shopRequest.lock().get();
    // A failure with no text is never shown, even for a current request.
    if (m_records->applyFailure() || latestShop) {
        if (message)
            makeToast(message);
    }
}

void MyAccountController::refershO2OTip(const std::optional<JPushInfo> &info)
{
    // The notice's content is not read; every notice refreshes only the figure.
    Q_UNUSED(info)
    getShopInfo();
}

void MyAccountController::click(int tag)
{
    switch (tag) {
    case 0:
        // The picker is closed first, so it is not left open over the previous screen.
        m_dayPicker->close();
        pop(true);
        break;
    case 1:
        pushScreen(WithdrawScreen, QStringLiteral("提现"));
        break;
    case 2:
        pushScreen(RechargeScreen, QStringLiteral("充值"));
        break;
    case 3:
        // The tag goes to the picker and comes back with chosen, where the lambda ignores it.
        m_dayPicker->openOn(m_currentDate, tag);
        break;
    default:
        break;
    }
}

void MyAccountController::pushScreen(const QString &name, const QString &title)
{
    ViewController *screen = ScreenRegistry::create(name);
    // An unknown screen name pushes nothing.
    if (!screen)
        return;
    screen->setTitle(title);
    screen->setHidesBottomBarWhenPushed(true);
    push(screen, true);
}

void MyAccountController::dayChosen(const QString &day)
{
    setDay(day);
    // The rows of the old day go at once; page 1 of the new day replaces whatever is still on its way.
    m_records->model()->clear();
    m_records->hideEmpty();
    m_records->pullDown();
}
