/*
 * Requests "shop.get_type" when loaded and fills the RecordListModel with one ShopTypeInfo per key
 * and title. A tap on a row marks it, hands its title and key to the delegate and pops the page.
 */
#include "shoptypepage.h"

#include "operations.h"
#include "recordlistmodel.h"
#include "registerthiredpage.h"
#include "requestparams.h"

ShopTypePage::ShopTypePage(QObject *parent)
    : KmrBaseController(parent), m_types(RecordListModel::of<ShopTypeInfo>(this))
{
}

void ShopTypePage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    auto op = makeOperation<ShopTypeOperation>(this, RequestParams::shopGetType());
    setOperation(op);
    op->executeOp();
}

void ShopTypePage::opSuccess(const QVariant &result)
{
    if (!isCurrentAnswer())
        return;
    const JsonValue data = result.value<JsonValue>();
    QList<ShopTypeInfo> rows;
    // Each key and title pair of the object becomes one row, the title taken through text().
    for (const auto &[key, title] : data.toObject())
        rows.append(ShopTypeInfo{key, title.text()});
    m_types->setRecords(rows);
}

void ShopTypePage::didSelectRow(int row)
{
    // An out-of-range row neither marks nor closes the page.
    if (row < 0 || row >= m_types->count())
        return;
    m_checkedRow = row;
    emit checkedRowChanged();
    const ShopTypeInfo type = m_types->at<ShopTypeInfo>(row);
    // A delegate that is gone or is not a PassValueDelegate hears nothing, but the page still
    // pops.
    if (auto *delegate = dynamic_cast<PassValueDelegate *>(m_delegate.data()))
        delegate->passValue(type.title, type.key);
    pop(true);
}
