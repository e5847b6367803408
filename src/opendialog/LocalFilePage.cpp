#include "opendialog/LocalFilePage.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

LocalFilePage::LocalFilePage(bool withComparisonSessions, QWidget* parent)
    : QWidget(parent)
    , m_model(new QFileSystemModel(this))
    , m_tree(new QTreeView(this))
    , m_pathEdit(new QLineEdit(this))
{
    QStringList filters { QStringLiteral("*.otf"), QStringLiteral("*.otf2"), QStringLiteral("*.json"),
        QStringLiteral("*.json.gz") };
    if (withComparisonSessions)
        filters << QStringLiteral("*.ocompare");
    m_model->setNameFilters(filters);
    // Other files are left out, not greyed.
    m_model->setNameFilterDisables(false);
    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_model->setRootPath(QDir::rootPath());

    m_tree->setModel(m_model);
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_pathEdit->setPlaceholderText(tr("Path"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pathEdit);
    layout->addWidget(m_tree);

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_pathEdit->setText(QDir::toNativeSeparators(m_model->filePath(index)));
        emit fileSelected(selectedFile(), false);
    });
    connect(m_tree, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid() && !m_model->isDir(index))
            emit fileSelected(selectedFile(), true);
    });
    connect(m_pathEdit, &QLineEdit::returnPressed, this, &LocalFilePage::pathEntered);

    openDirectory(QDir::homePath());
}

QString LocalFilePage::selectedFile() const
{
    const QModelIndex index = m_tree->currentIndex();
    if (!index.isValid() || m_model->isDir(index))
        return {};
    // A path typed or handed in may name a file the list leaves out.
    if (!QDir::match(m_model->nameFilters(), m_model->fileName(index)))
        return {};
    return m_model->filePath(index);
}

void LocalFilePage::openDirectory(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    const QModelIndex index = m_model->index(folder);
    if (!index.isValid())
        return;
    m_tree->expand(index);
    m_tree->scrollTo(index, QAbstractItemView::PositionAtTop);
    if (info.isFile())
        m_tree->setCurrentIndex(m_model->index(info.absoluteFilePath()));
    else
        m_tree->setCurrentIndex(index);
}

void LocalFilePage::pathEntered()
{
    const QString path = QDir::fromNativeSeparators(m_pathEdit->text().trimmed());
    if (path.isEmpty())
        return;
    openDirectory(path);
    if (QFileInfo(path).isFile())
        emit fileSelected(selectedFile(), true);
}
