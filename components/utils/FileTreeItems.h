#pragma once

class QTreeWidgetItem;

namespace utils {

// Markers in the item data role that addFileTreeItems reads and writes.
enum FileTreeMarker : int {
    FileTreeKeepWhole = 0, // never split at separators
    FileTreeListWithFolders = 2,
    FileTreeFolder = 3, // folder items created here
};

// Regroups the children of item, each holding a path ('/' or '\' separated)
// as display text in column, into a folder tree: adjacent children with the
// same leading folder share a folder item; folders with one child collapse
// into it ('a/' + 'b/' gives 'a/b/'); folders come first. With sort, the
// children are put into natural order first. role holds the optional
// marker of each item.
void addFileTreeItems(QTreeWidgetItem* item, bool checkable, int column, int role, bool sort);

} // namespace utils
