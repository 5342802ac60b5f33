#pragma once

#include "recordlistmodel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QvOperation;

// A list loaded page by page with a pull-down refresher (page 1) and a pull-up refresher (the next
// page). The screen decides, the view mirrors: PagedListView shows the rows, the refreshers' states
// and the empty text, and reports the user's pulls to pullDown() and pullUp().
//
// The screen connects loadPage to its request, hands each request to setLatest() before starting it
// (with the network down the failure arrives inside executeOp()), and hands the answers to
// applyPage() and applyFailure(). Only the latest request's answer is applied: an older one changes
// nothing (both return false), and the refreshers end with the latest answer.
//
//   m_messages = new PagedList(RecordListModel::of<MessageInfo>(this), "暂无消息",
//                              PagedList::EmptyFirstPage::KeepsRows, this);
//   connect(m_messages, &PagedList::loadPage, this, &MessageCenterController::getMessageInfoByHttp);
//   void getMessageInfoByHttp(int page) { auto op = makeOperation<...>(this, ...);
//                                         m_messages->setLatest(op); setOperation(op); op->executeOp(); }
//   void opSuccess(const QVariant &list, qint64, qint64 pages) override
//   { m_messages->applyPage(list, pages); }
class PagedList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists are made by the screens")
    Q_PROPERTY(RecordListModel *model READ model CONSTANT)
    Q_PROPERTY(int pageNo READ pageNo NOTIFY pagesChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pagesChanged)
    Q_PROPERTY(bool headerRefreshing READ headerRefreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool footerRefreshing READ footerRefreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool footerAttached READ footerAttached NOTIFY footerAttachedChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(bool emptyShown READ emptyShown NOTIFY emptyShownChanged)

public:
    // What an empty answer to page 1 does to the rows already shown.
    enum class EmptyFirstPage
    {
        ClearsRows, // the list is empty now (the order groups)
        KeepsRows,  // the rows stay (search results, balance records, messages)
    };

    PagedList(RecordListModel *model, const QString &emptyText, EmptyFirstPage emptyFirstPage,
              QObject *parent = nullptr);

    RecordListModel *model() const { return m_model; }
    // The page the latest request asks for, and the page count of the latest answer (-1 when that
    // answer's count was unknown).
    int pageNo() const { return m_pageNo; }
    int pageCount() const { return m_pageCount; }
    // The last page whose rows are shown (0 before any).
    int loadedPage() const { return m_loadedPage; }
    bool headerRefreshing() const { return m_headerRefreshing; }
    bool footerRefreshing() const { return m_footerRefreshing; }
    bool isRefreshing() const { return m_headerRefreshing || m_footerRefreshing; }
    // The pull-up refresher is there while a further page is known to exist.
    bool footerAttached() const { return m_footerAttached; }
    QString emptyText() const { return m_emptyText; }
    // The empty text shows after an empty answer while the list holds no rows.
    bool emptyShown() const { return m_emptyShown; }

    // The user's pull down, or the programmatic start of the pull-down refresher: asks for page 1
    // (a request under way is superseded).
    Q_INVOKABLE void pullDown();
    // The user's pull up: asks for the page after the last one shown, only while the pull-up
    // refresher is attached and no refresher runs.
    Q_INVOKABLE void pullUp();

    // The request that now loads this list; answers of earlier ones are not applied.
    void setLatest(const std::shared_ptr<QvOperation> &request);
    // Whether the request answering now is the latest one (strict: false when none is answering).
    bool isAnswering() const;

    // A page answer: a QVariant holding a QList of the model's records, or nothing for an empty
    // page, and the page count, negative when the answer's count is unknown (UnknownCount): the
    // list then pages on until an empty page, as for a huge count. Page 1 replaces the rows, a later
    // page appends. False (and nothing changed) for the answer of an earlier request.
    bool applyPage(const QVariant &records, qint64 pages);
    // A failed load: the refreshers end; the rows and the pages stay, so the next pull-up asks for
    // the same page again. False for an earlier request's failure.
    bool applyFailure();
    // Hides the empty text (a tab switch, say).
    void hideEmpty();

signals:
    // The screen sends the request for this page.
    void loadPage(int page);
    void pagesChanged();
    void refreshingChanged();
    void footerAttachedChanged();
    void emptyShownChanged();

private:
    // Applies an answer of a request other than the latest only when nothing answers (a direct call).
    bool isLatestAnswer() const;
    void setRefreshing(bool header, bool footer);
    void setFooterAttached(bool attached);
    void setEmptyShown(bool shown);
    void setPages(int pageNo, int pageCount);

    RecordListModel *m_model;
    QString m_emptyText;
    EmptyFirstPage m_emptyFirstPage;
    std::weak_ptr<QvOperation> m_latest;
    int m_pageNo = 1;
    int m_pageCount = 0;
    int m_loadedPage = 0;
    bool m_headerRefreshing = false;
    bool m_footerRefreshing = false;
    bool m_footerAttached = false;
    bool m_emptyShown = false;
};
