/*
 * Backs the two views of the send tab. SendOrderRows is a list model of the batch rows as typed.
 * SendOrderView edits it by row index: it copies a cell, changes one field and writes the cell
 * back through update, so the view gets dataChanged. It also watches countChanged to show or hide
 * "发单", and sending disables that button until clear or interactionEnabled turns it back on.
 * SelectPlatView holds the platform list and the chosen index, and reports each choice to its
 * PlatDelegate.
 */
#include "sendorderview.h"

#include <cmath>

void SendOrderRows::append()
{
    // Inserting at count() with first equal to last adds exactly one row at the end.
    beginInsertRows(QModelIndex(), count(), count());
    m_rows.append(SendOrderCell());
    endInsertRows();
    emit countChanged();
}

bool SendOrderRows::remove(int row)
{
    // An out-of-range row returns false and emits nothing.
    if (row < 0 || row >= count())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    emit countChanged();
    return true;
}

bool SendOrderRows::update(int row, const SendOrderCell &cell)
{
    if (row < 0 || row >= count())
        return false;
    m_rows[row] = cell;
    // Only that row is reported as changed; the count stays the same, so there is no countChanged.
    emit dataChanged(index(row), index(row));
    return true;
}

void SendOrderRows::clear()
{
    // The rows are reset in place, not removed, so the count and the button's visibility stay.
    // Three filled rows become three empty rows with isDai 2.
    for (SendOrderCell &cell : m_rows)
        cell = SendOrderCell();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1));
}

int SendOrderRows::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant SendOrderRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const SendOrderCell &cell = m_rows.at(index.row());
    switch (role) {
    case Qt::UserRole:
        return cell.orderId;
    case Qt::UserRole + 1:
        return cell.orderMoney;
    case Qt::UserRole + 2:
        return cell.isDai;
    default:
        return {};
    }
}

QHash<int, QByteArray> SendOrderRows::roleNames() const
{
    return {{Qt::UserRole, "orderId"}, {Qt::UserRole + 1, "orderMoney"}, {Qt::UserRole + 2, "isDai"}};
}

SendOrderView::SendOrderView(QObject *parent)
    : KmrUIView(parent), m_rows(new SendOrderRows(this)),
      m_sendBtn(buttonString(QStringLiteral("发单"), 20, [this] { sendOrderClick(); }))
{
    // This first row is appended before the connect below, so the count handler does not run for
    // it.
    m_rows->append();
    connect(m_rows, &SendOrderRows::countChanged, this, [this] {
        // The button hides when the last row is removed and shows again when a row is added.
        m_sendBtn->setVisible(sendShown());
        emit sendStateChanged();
    });
}

void SendOrderView::addInput()
{
    m_rows->append();
}

void SendOrderView::deleteRow(int row)
{
    m_rows->remove(row);
}

void SendOrderView::setOrderId(int row, const QString &text)
{
    if (row < 0 || row >= m_rows->count())
        return;
    // Copy, change, write back: update is what emits dataChanged for the row.
    SendOrderCell cell = m_rows->rows().at(row);
    cell.orderId = text;
    m_rows->update(row, cell);
}

void SendOrderView::setOrderMoney(int row, const QString &text)
{
    if (row < 0 || row >= m_rows->count())
        return;
    SendOrderCell cell = m_rows->rows().at(row);
    cell.orderMoney = text;
    m_rows->update(row, cell);
}

void SendOrderView::IsCollect(int row)
{
    if (row < 0 || row >= m_rows->count())
        return;
    SendOrderCell cell = m_rows->rows().at(row);
    // Flips between 1 and 2; any other value becomes 1.
    cell.isDai = cell.isDai == 1 ? 2 : 1;
    m_rows->update(row, cell);
}

void SendOrderView::sendOrderClick()
{
    // The tap is ignored with no delegate, while a send is pending, or with no rows.
    if (!m_delegate || !m_sendEnabled || !sendShown())
        return;
    // The button is disabled before the delegate is called, so a second tap during the send is
    // refused. It stays off until clear() or interactionEnabled().
    setSendEnabled(false);
    m_delegate->SendClick();
}

QList<OrderInfo> SendOrderView::orderList() const
{
    QList<OrderInfo> list;
    // Every row goes into the list, empty ones too, in row order.
    for (const SendOrderCell &cell : m_rows->rows())
        list.append(OrderInfo(cell.orderId, cell.orderMoney, cell.isDai));
    return list;
}

void SendOrderView::clear()
{
    m_rows->clear();
    interactionEnabled();
}

void SendOrderView::interactionEnabled()
{
    setSendEnabled(true);
}

void SendOrderView::setSendEnabled(bool enabled)
{
    // An unchanged state emits nothing and leaves the button alone.
    if (m_sendEnabled == enabled)
        return;
    m_sendEnabled = enabled;
    m_sendBtn->setEnabled(enabled);
    emit sendStateChanged();
}

SelectPlatView::SelectPlatView(QObject *parent) : KmrUIView(parent) {}

QStringList SelectPlatView::titles() const
{
    QStringList list;
    for (const PlatformInfo &platform : m_platforms)
        list.append(platform.platform_name.text());
    return list;
}

int SelectPlatView::tabWidth(qreal stripWidth, int count)
{
    if (count <= 0)
        return 0;
    // Up to three tabs share the width, more get a quarter each, truncated. A width of 301 with 2
    // tabs gives 150; a width of 300 with 5 tabs gives 75.
    return int(std::trunc(count <= 3 ? stripWidth / count : stripWidth * 0.25));
}

void SelectPlatView::refershTip(const QList<PlatformInfo> &platforms)
{
    if (platforms.isEmpty())
        return;
    // The shop's choice stays while the new list still holds that platform, wherever it stands now;
    // only a platform that has gone gives way to the first.
    int chosen = 0;
    // Before the first list m_platforms is empty, so the choice falls to index 0.
    if (m_lineTag < m_platforms.size()) {
        const JsonValue current = m_platforms.at(m_lineTag).platform_id;
        for (qsizetype i = 0; i < platforms.size(); ++i) {
            // The match is by platform_id, so a platform that moves from index 2 to index 0 stays
            // chosen, now at index 0.
            if (platforms.at(i).platform_id == current) {
                chosen = int(i);
                break;
            }
        }
    }
    m_platforms = platforms;
    // tagLine is the count for up to 3 platforms and 4 for more; 5 platforms give 4.
    m_tagLine = platforms.size() <= 3 ? int(platforms.size()) : 4;
    emit platformsChanged();
    // choose always reports, even when the index is unchanged, so the delegate hears the choice
    // after each rebuild.
    choose(chosen);
}

void SelectPlatView::butClick(int tag)
{
    if (tag < 0 || tag >= m_platforms.size())
        return;
    choose(tag);
}

void SelectPlatView::choose(int tag)
{
    // lineTagChanged is emitted only on a new index, but the delegate is called every time.
    if (m_lineTag != tag) {
        m_lineTag = tag;
        emit lineTagChanged();
    }
    if (m_delegate)
        m_delegate->whichOnePlat(m_platforms.at(tag).platform_id);
}
