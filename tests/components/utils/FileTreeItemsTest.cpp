#include "utils/FileTreeItems.h"

#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <optional>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr int markerRole = Qt::UserRole + 3;

// The tree below an item in one line: "text[children]" with markers as "#n".
QString describe(const QTreeWidgetItem* item)
{
    QStringList parts;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        QString part = child->text(0);
        const QVariant marker = child->data(0, markerRole);
        if (marker.isValid())
            part += "#" + marker.toString();
        if (child->childCount() > 0)
            part += "[" + describe(child) + "]";
        parts.append(part);
    }
    return parts.join(", ");
}

std::unique_ptr<QTreeWidgetItem> rootWith(const QStringList& paths, const QList<std::optional<int>>& markers = {})
{
    auto root = std::make_unique<QTreeWidgetItem>();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        auto* child = new QTreeWidgetItem(root.get(), QStringList { paths[i] });
        if (i < markers.size() && markers[i])
            child->setData(0, markerRole, *markers[i]);
    }
    return root;
}

TEST(FileTreeItems, SharedFolderCollapsesIntoOne)
{
    auto root = rootWith({ "a/b/x", "a/b/y", "c" });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, false);
    EXPECT_EQ(describe(root.get()), "a/b/#3[x, y], c");
}

TEST(FileTreeItems, OnlyAdjacentPathsShareAFolderWithoutSorting)
{
    auto root = rootWith({ "a/x", "a/w", "b/y", "a/z", "a/v" });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, false);
    EXPECT_EQ(describe(root.get()), "a/#3[x, w], a/#3[z, v], b/y");

    root = rootWith({ "a/x", "a/w", "b/y", "a/z", "a/v10", "a/v9" });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, true);
    EXPECT_EQ(describe(root.get()), "a/#3[v9, v10, w, x, z], b/y");
}

TEST(FileTreeItems, Markers)
{
    auto root = rootWith({ "plain", "keep/whole/x", "keep/whole/y", "listed", "d/1", "d/2" },
        { std::nullopt, 0, 0, 2, std::nullopt, std::nullopt });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, false);
    EXPECT_EQ(describe(root.get()), "listed#2, d/#3[1, 2], plain, keep/whole/x#0, keep/whole/y#0");
}

TEST(FileTreeItems, ExistingFolderItemCollectsFollowingPaths)
{
    auto root = rootWith({ "dir/", "dir/f1", "dir/f2", "other/x" });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, false);
    // Not a created folder: no marker, so it is neither collapsed nor put first.
    EXPECT_EQ(describe(root.get()), "dir/[f1, f2], other/x");
}

TEST(FileTreeItems, SeparatorsAndRuns)
{
    auto root = rootWith({ "C:\\dir\\a.txt", "C:\\dir\\b.txt", "x//y", "x//z", "/abs/1", "/abs/2" });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, false);
    EXPECT_EQ(describe(root.get()), "C:\\dir\\#3[a.txt, b.txt], x//#3[y, z], /abs/#3[1, 2]");
}

TEST(FileTreeItems, CheckableFolders)
{
    auto root = rootWith({ "a/x", "a/y" });
    utils::addFileTreeItems(root.get(), true, 0, markerRole, false);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->checkState(0), Qt::Unchecked);

    root = rootWith({ "a/x", "a/y" });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, false);
    EXPECT_FALSE(root->child(0)->data(0, Qt::CheckStateRole).isValid());
}

TEST(FileTreeItems, OtherColumn)
{
    auto root = std::make_unique<QTreeWidgetItem>();
    for (const char* path : { "p/1", "p/2" })
        new QTreeWidgetItem(root.get(), QStringList { "info", path });
    utils::addFileTreeItems(root.get(), false, 1, markerRole, false);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(1), "p/");
    EXPECT_EQ(root->child(0)->data(1, markerRole).toInt(), 3);
    EXPECT_EQ(root->child(0)->child(1)->text(1), "2");
}

TEST(FileTreeItems, DeepPaths)
{
    QString prefix;
    for (int i = 0; i < 2000; ++i)
        prefix += "d/";
    auto root = rootWith({ prefix + "x", prefix + "y", prefix + "e/z" });
    utils::addFileTreeItems(root.get(), false, 0, markerRole, false);
    ASSERT_EQ(root->childCount(), 1);
    const QTreeWidgetItem* folder = root->child(0);
    EXPECT_EQ(folder->text(0), prefix);
    EXPECT_EQ(describe(folder), "x, y, e/z");
}

TEST(FileTreeItems, NothingToDo)
{
    utils::addFileTreeItems(nullptr, false, 0, markerRole, true);
    auto root = rootWith({});
    utils::addFileTreeItems(root.get(), false, 0, markerRole, true);
    EXPECT_EQ(root->childCount(), 0);
}

} // namespace
