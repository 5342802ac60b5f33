#include "framelayout.h"

#include <QRectF>

FrameLayout::FrameLayout(QQuickItem *parent) : QQuickItem(parent) {}

void FrameLayout::setFrame(const QVariant &frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    // A list's delegate gets its frames as an initial property: its items exist then but are not
    // complete yet, so a text given its size now lays itself out once, at its final width, instead
    // of once at its natural width and again when it is placed.
    if (isComponentComplete() || !childItems().isEmpty())
        place();
    emit frameChanged();
}

void FrameLayout::componentComplete()
{
    QQuickItem::componentComplete();
    place();
}

void FrameLayout::collect()
{
    m_placed.clear();
    m_collectedFor = m_frame.metaType().metaObject();
    if (!m_collectedFor)
        return;
    QList<QQuickItem *> pending = childItems();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        pending.append(item->childItems());
        const QString name = item->objectName();
        if (name.isEmpty())
            continue;
        const int index = m_collectedFor->indexOfProperty(name.toLatin1().constData());
        if (index < 0)
            continue;
        const QMetaProperty property = m_collectedFor->property(index);
        if (property.metaType() == QMetaType::fromType<QRectF>())
            m_placed.append({item, property});
    }
}

void FrameLayout::place()
{
    if (m_frame.metaType().metaObject() != m_collectedFor)
        collect();
    for (const auto &[item, property] : std::as_const(m_placed)) {
        const QRectF rect = property.readOnGadget(m_frame.constData()).toRectF();
        item->setPosition(rect.topLeft());
        item->setSize(rect.size());
    }
}
