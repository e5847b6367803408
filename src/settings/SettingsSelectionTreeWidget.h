#pragma once

#include <QList>
#include <QStringList>
#include <QTreeWidget>

class BaseSettings;

// The checkable tree of the categories a preference file offers for import:
// categories of kind 1 at the top level, the others below a group item per
// kind, everything checked at first. The layout and the displays go
// together: unchecking the layout unchecks every display category, and
// checking a display category checks the layout again.
class SettingsSelectionTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    // Item data: the storage name and the category kind of an item.
    static constexpr int storageNameRole = Qt::UserRole + 1;
    static constexpr int kindRole = Qt::UserRole + 2;

    // groupTitles names the group item of each kind; offered categories of
    // kind 0 and repeated storage names are left out.
    SettingsSelectionTreeWidget(
        const QList<BaseSettings*>& offered, const QMap<int, QString>& groupTitles, QWidget* parent = nullptr);

    // The storage names of the checked items, in tree order.
    QStringList checkedStorageNames() const;
    QTreeWidgetItem* layoutItem() const { return m_layoutItem; }
    QTreeWidgetItem* displaysGroupItem() const { return m_displaysGroupItem; }

private:
    void itemCheckStateChanged(QTreeWidgetItem* item, int column);

    QTreeWidgetItem* m_layoutItem = nullptr;
    QTreeWidgetItem* m_displaysGroupItem = nullptr;
};
