#include "utils/FileTreeItems.h"

#include "utils/NaturalSortKey.h"

#include <QIcon>
#include <QTreeWidgetItem>

#include <algorithm>
#include <optional>
#include <vector>

namespace utils {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

std::optional<int> marker(const QTreeWidgetItem* item, int column, int role)
{
    const QVariant value = item->data(column, role);
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number;
}

const QIcon& folderIcon()
{
    static const QIcon icon(QStringLiteral(":/icons/misc-gui/document-open.png"));
    return icon;
}

void sortChildrenNaturally(QTreeWidgetItem* item, int column)
{
    QList<QTreeWidgetItem*> children = item->takeChildren();
    std::vector<NaturalSortKey> keys;
    keys.reserve(static_cast<std::size_t>(children.size()));
    for (int i = 0; i < children.size(); ++i)
        appendNaturalSortKey(keys, i, children[i]->text(column));
    std::stable_sort(keys.begin(), keys.end());
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(children.size());
    for (const NaturalSortKey& key : keys)
        sorted.append(children[key.position()]);
    item->addChildren(sorted);
}

// Step one: groups the children of item under folder items and returns the
// folders that need the same treatment one level down.
std::vector<QTreeWidgetItem*> groupChildren(QTreeWidgetItem* item, bool checkable, int column, int role)
{
    std::vector<QTreeWidgetItem*> folders;
    QTreeWidgetItem* current = nullptr;
    const auto makeCurrent = [&](QTreeWidgetItem* folder) {
        if (current)
            folders.push_back(current);
        current = folder;
    };

    const QList<QTreeWidgetItem*> children = item->takeChildren();
    for (QTreeWidgetItem* child : children) {
        const QString text = child->text(column);
        const qsizetype separator = std::find_if(text.begin(), text.end(), isSeparator) - text.begin();
        if (marker(child, column, role) == FileTreeKeepWhole || separator == text.size()) {
            item->addChild(child);
            continue;
        }
        if (isSeparator(text.back())) {
            // 'dir/': an existing folder that the following paths may join.
            item->addChild(child);
            makeCurrent(child);
            continue;
        }
        qsizetype headEnd = separator;
        while (isSeparator(text[headEnd]))
            ++headEnd;

        const QString head = text.left(headEnd);
        if (!current || current->text(column) != head) {
            auto* folder = new QTreeWidgetItem(); // owned by item below
            folder->setData(column, role, int(FileTreeFolder));
            folder->setText(column, head);
            if (checkable)
                folder->setCheckState(column, Qt::Unchecked);
            folder->setIcon(column, folderIcon());
            item->addChild(folder);
            makeCurrent(folder);
        }
        child->setText(column, text.mid(headEnd));
        current->addChild(child);
    }
    if (current)
        folders.push_back(current);
    return folders;
}

// Last step: folders with one child give way to it, then folders first.
void collapseAndOrder(QTreeWidgetItem* item, int column, int role)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* folder = item->child(i);
        if (marker(folder, column, role) != FileTreeFolder || folder->childCount() != 1)
            continue;
        QTreeWidgetItem* only = folder->takeChild(0);
        only->setText(column, folder->text(column) + only->text(column));
        delete item->takeChild(i);
        item->insertChild(i, only);
    }

    QList<QTreeWidgetItem*> children = item->takeChildren();
    std::stable_partition(children.begin(), children.end(), [&](const QTreeWidgetItem* child) {
        const std::optional<int> m = marker(child, column, role);
        return m == FileTreeListWithFolders || m == FileTreeFolder;
    });
    item->addChildren(children);
}

} // namespace

void addFileTreeItems(QTreeWidgetItem* item, bool checkable, int column, int role, bool sort)
{
    if (!item)
        return;
    if (sort)
        sortChildrenNaturally(item, column);

    // Depth-first without recursion: paths with many levels come from trace
    // files and must not exhaust the stack. A folder is collapsed and ordered
    // only after all folders below it are done.
    struct Pending {
        QTreeWidgetItem* folder;
        bool grouped;
    };
    std::vector<Pending> stack { { item, false } };
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.grouped) {
            collapseAndOrder(top.folder, column, role);
            stack.pop_back();
            continue;
        }
        top.grouped = true;
        const std::vector<QTreeWidgetItem*> folders = groupChildren(top.folder, checkable, column, role);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            stack.push_back({ *it, false });
    }
}

} // namespace utils
