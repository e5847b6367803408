#pragma once

#include "settings/LoadedTraceInfo.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

class ApplicationSettings;
class LocalFilePage;
class QListWidget;
class QStackedWidget;
class TransactionalServerConnection;

// The content of the open dialog: a column of page icons beside a stack of
// pages, each one way of choosing a trace. Pages that are not built yet are
// left out whatever the page set asks for.
class OpenWidget : public QWidget {
    Q_OBJECT
public:
    enum class Page : int { Recent = 0, Local = 1, Remote = 2, ComparisonSession = 3 };
    using Selection = std::optional<std::pair<LoadedTraceInfo, std::shared_ptr<TransactionalServerConnection>>>;

    OpenWidget(ApplicationSettings& settings, std::set<Page> pages, bool forComparison, QWidget* parent = nullptr);

    // Whether this program can build the page at all.
    static bool isBuilt(Page page) { return page == Page::Local; }
    // Every page the program can build.
    static std::set<Page> builtPages() { return { Page::Local }; }

    Selection currentSelection() const;
    // Makes the page current when it exists.
    void showPage(Page page);
    bool hasPage(Page page) const { return m_pageIndices.contains(page); }
    std::optional<Page> currentPage() const;

signals:
    // The selection may have changed.
    void traceSelectionChanged();
    // The user confirmed an entry: the dialog opens it.
    void accepted();

public slots:
    void setCurrentIndex(int index);
    void remoteWidgetFileSelectedSlot(QString file, bool doubleClick);

private:
    void addPage(Page page, QWidget* widget);

    ApplicationSettings& m_settings;
    QPointer<QListWidget> m_pageList;
    QPointer<QStackedWidget> m_pageStack;
    QPointer<LocalFilePage> m_localBrowser;
    std::unordered_map<Page, int> m_pageIndices;
};
