#include "addorderpage.h"

AddOrderPage::AddOrderPage(QObject *parent) : KmrBaseController(parent), m_offLineView(new OffLineView(this))
{
}

AddOrderPage::~AddOrderPage() = default;

void AddOrderPage::viewDidLoad()
{
    KmrBaseController::viewDidLoad();
    m_offLineView->setOrder(m_order);
    // No name, or "无", makes the form forget the order: it goes without a courier.
    const JsonValue &name = m_order.courier_name;
    m_offLineView->setTitle(name.isEmptyValue() ? std::nullopt : std::optional<QString>(name.text()));
}
