#include "opendialog/OpenWidget.h"

#include "opendialog/LocalFilePage.h"
#include "settings/ApplicationSettings.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QStackedWidget>

namespace {

struct PageLook {
    const char* text;
    const char* icon;
};

PageLook pageLook(OpenWidget::Page page)
{
    switch (page) {
    case OpenWidget::Page::Recent:
        return { QT_TRANSLATE_NOOP("OpenWidget", "Recent"), "document-open-recent" };
    case OpenWidget::Page::Local:
        return { QT_TRANSLATE_NOOP("OpenWidget", "Local"), "folder" };
    case OpenWidget::Page::Remote:
        return { QT_TRANSLATE_NOOP("OpenWidget", "Remote"), "network-server" };
    case OpenWidget::Page::ComparisonSession:
        return { QT_TRANSLATE_NOOP("OpenWidget", "Comparison\nSession"), "document-multiple" };
    }
    return { "", "" };
}

} // namespace

OpenWidget::OpenWidget(ApplicationSettings& settings, std::set<Page> pages, bool forComparison, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_pageList(new QListWidget(this))
    , m_pageStack(new QStackedWidget(this))
{
    setWindowTitle(tr("Open File"));
    m_pageList->setViewMode(QListView::IconMode);
    m_pageList->setIconSize(QSize(96, 84));
    m_pageList->setMovement(QListView::Static);
    m_pageList->setUniformItemSizes(true);
    m_pageList->setMaximumWidth(130);
    m_pageList->setSpacing(12);
    m_pageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    if (pages.contains(Page::Local)) {
        m_localBrowser = new LocalFilePage(!forComparison, m_pageStack);
        connect(m_localBrowser, &LocalFilePage::fileSelected, this, &OpenWidget::remoteWidgetFileSelectedSlot);
        const QStringList recentFolders = m_settings.lastFileOpenDirectories();
        if (!recentFolders.isEmpty())
            m_localBrowser->openDirectory(recentFolders.front());
        addPage(Page::Local, m_localBrowser);
    }
    m_pageList->setVisible(m_pageIndices.size() > 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pageList);
    layout->addWidget(m_pageStack, 1);
    connect(m_pageList, &QListWidget::currentRowChanged, this, &OpenWidget::setCurrentIndex);
    if (!m_pageIndices.empty())
        m_pageList->setCurrentRow(0);
}

void OpenWidget::addPage(Page page, QWidget* widget)
{
    const PageLook look = pageLook(page);
    auto* item = new QListWidgetItem(QIcon::fromTheme(QString::fromLatin1(look.icon)), tr(look.text));
    item->setTextAlignment(Qt::AlignHCenter);
    m_pageList->addItem(item);
    m_pageIndices[page] = m_pageStack->addWidget(widget);
}

void OpenWidget::setCurrentIndex(int index)
{
    m_pageStack->setCurrentIndex(index);
    emit traceSelectionChanged();
}

void OpenWidget::remoteWidgetFileSelectedSlot(QString, bool doubleClick)
{
    emit traceSelectionChanged();
    if (doubleClick && currentSelection())
        emit accepted();
}

std::optional<OpenWidget::Page> OpenWidget::currentPage() const
{
    const int index = m_pageStack->currentIndex();
    for (const auto& [page, pageIndex] : m_pageIndices)
        if (pageIndex == index)
            return page;
    return std::nullopt;
}

OpenWidget::Selection OpenWidget::currentSelection() const
{
    if (currentPage() == Page::Local && m_localBrowser) {
        const QString file = m_localBrowser->selectedFile();
        if (file.isEmpty())
            return std::nullopt;
        LoadedTraceInfo trace;
        trace.path = file;
        return std::make_pair(std::move(trace), std::shared_ptr<TransactionalServerConnection>());
    }
    return std::nullopt;
}

void OpenWidget::showPage(Page page)
{
    const auto found = m_pageIndices.find(page);
    if (found == m_pageIndices.end())
        return;
    m_pageList->setCurrentRow(found->second);
    m_pageStack->setCurrentIndex(found->second);
    // Keyboard focus goes to the page, not the page column.
    if (QWidget* current = m_pageStack->currentWidget())
        current->setFocus();
}
