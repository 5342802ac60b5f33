/*
 * Keeps a list's paging state and applies each answer to its model. pullDown() and pullUp() record
 * the page being asked for and which refresher runs, then emit loadPage for the screen to send its
 * request. The screen names that request through setLatest(), and applyPage() or applyFailure()
 * act only when the answer comes from it or when no request is answering. Each private setter
 * emits its signal only on a real change.
 */
#include "pagedlist.h"

#include "qvoperation.h"

#include <algorithm>
#include <limits>

PagedList::PagedList(RecordListModel *model, const QString &emptyText, EmptyFirstPage emptyFirstPage,
                     QObject *parent)
    : QObject(parent), m_model(model), m_emptyText(emptyText), m_emptyFirstPage(emptyFirstPage)
{
    Q_ASSERT(model);
    // The model is adopted only when it has no owner yet; a model already parented elsewhere keeps
    // its parent.
    if (!m_model->parent())
        m_model->setParent(this);
}

void PagedList::pullDown()
{
    // The page count stays as it was until the answer; applyPage() reads the page 1 set here.
    setPages(1, m_pageCount);
    setRefreshing(true, false);
    emit loadPage(1);
}

void PagedList::pullUp()
{
    // Without this guard a second pull could ask for the same next page twice.
    if (!m_footerAttached || isRefreshing())
        return;
    // The next page follows the last page shown, not pageNo: after page 3 fails with loadedPage 2,
    // the next pull asks for 3 again.
    const int next = m_loadedPage + 1;
    setPages(next, m_pageCount);
    setRefreshing(false, true);
    emit loadPage(next);
}

void PagedList::setLatest(const std::shared_ptr<QvOperation> &request)
{
    m_latest = request;
}

bool PagedList::isAnswering() const
{
    const QvOperation *answering = QvOperation::answering();
    // A request already destroyed locks to null, so it never matches.
    return answering && answering == m_latest.lock().get();
}

bool PagedList::isLatestAnswer() const
{
    // No request answering means a direct call, which is applied.
    return !QvOperation::answering() || isAnswering();
}

bool PagedList::applyPage(const QVariant &records, qint64 pages)
{
    if (!isLatestAnswer())
        return false;
    const QVariantList rows = records.isValid() ? records.toList() : QVariantList();
    const int page = m_pageNo;
    // A negative count is unknown (UnknownCount): the list pages on until an empty page.
    const int count = pages < 0 ? -1 : int(std::clamp<qint64>(pages, 0, std::numeric_limits<int>::max()));
    if (!rows.isEmpty()) {
        if (page <= 1)
            m_model->setRows(rows);
        else
            m_model->appendRows(rows);
        // loadedPage advances only when rows arrive.
        m_loadedPage = page;
    } else if (page <= 1 && m_emptyFirstPage == EmptyFirstPage::ClearsRows) {
        m_model->clear();
        m_loadedPage = 0;
    }
    setPages(page, count);
    setRefreshing(false, false);
    // An empty page is the end of the list, whatever the count said.
    setFooterAttached(!rows.isEmpty() && (m_pageCount < 0 || m_loadedPage < m_pageCount));
    // With KeepsRows and earlier rows still held, an empty answer leaves the text hidden.
    setEmptyShown(rows.isEmpty() && m_model->isEmpty());
    return true;
}

bool PagedList::applyFailure()
{
    if (!isLatestAnswer())
        return false;
    setRefreshing(false, false);
    return true;
}

void PagedList::hideEmpty()
{
    setEmptyShown(false);
}

void PagedList::setRefreshing(bool header, bool footer)
{
    if (m_headerRefreshing == header && m_footerRefreshing == footer)
        return;
    m_headerRefreshing = header;
    m_footerRefreshing = footer;
    emit refreshingChanged();
}

void PagedList::setFooterAttached(bool attached)
{
    if (m_footerAttached == attached)
        return;
    m_footerAttached = attached;
    emit footerAttachedChanged();
}

void PagedList::setEmptyShown(bool shown)
{
    if (m_emptyShown == shown)
        return;
    m_emptyShown = shown;
    emit emptyShownChanged();
}

void PagedList::setPages(int pageNo, int pageCount)
{
    if (m_pageNo == pageNo && m_pageCount == pageCount)
        return;
    m_pageNo = pageNo;
    m_pageCount = pageCount;
    emit pagesChanged();
}
