#include "settings/SettingsSelectionTreeWidget.h"

#include "settings/BaseSettings.h"

#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

namespace {

// The layout settings' storage name: displays are restored through it.
const QString layoutSettingsName = QStringLiteral("TraceView");
constexpr int topLevelKind = 1;
constexpr int displayKind = 2;

} // namespace

SettingsSelectionTreeWidget::SettingsSelectionTreeWidget(
    const QList<BaseSettings*>& offered, const QMap<int, QString>& groupTitles, QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    QSet<QString> placed;
    QMap<int, QTreeWidgetItem*> groups;
    for (BaseSettings* settings : offered) {
        if (!settings)
            continue;
        const QString name = settings->storageName();
        const int kind = settings->category();
        if (kind == 0 || placed.contains(name))
            continue;
        placed.insert(name);
        auto* item = new QTreeWidgetItem(QStringList { settings->title() });
        item->setData(0, storageNameRole, name);
        item->setData(0, kindRole, kind);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
        if (name == layoutSettingsName)
            m_layoutItem = item;
        if (kind == topLevelKind) {
            addTopLevelItem(item);
            continue;
        }
        QTreeWidgetItem*& group = groups[kind];
        if (!group) {
            group = new QTreeWidgetItem(QStringList { groupTitles.value(kind) });
            group->setFlags(group->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            addTopLevelItem(group);
            if (kind == displayKind)
                m_displaysGroupItem = group;
        }
        group->addChild(item);
    }
    sortItems(0, Qt::AscendingOrder);
    setRootIsDecorated(true);
    expandAll();
    connect(this, &QTreeWidget::itemChanged, this, &SettingsSelectionTreeWidget::itemCheckStateChanged);
    const QSignalBlocker blocker(this);
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setCheckState(0, Qt::Checked);
}

QStringList SettingsSelectionTreeWidget::checkedStorageNames() const
{
    QStringList names;
    for (QTreeWidgetItemIterator it(const_cast<SettingsSelectionTreeWidget*>(this)); *it; ++it) {
        const QVariant name = (*it)->data(0, storageNameRole);
        if (name.isValid() && (*it)->checkState(0) == Qt::Checked)
            names.append(name.toString());
    }
    return names;
}

void SettingsSelectionTreeWidget::itemCheckStateChanged(QTreeWidgetItem* item, int column)
{
    (void)column;
    if (!m_layoutItem || !item)
        return;
    if (item == m_layoutItem) {
        if (item->checkState(0) != Qt::Unchecked)
            return;
        for (QTreeWidgetItemIterator it(this); *it; ++it) {
            if ((*it)->data(0, kindRole).toInt() == displayKind && (*it)->data(0, storageNameRole).isValid()
                && (*it)->checkState(0) == Qt::Checked)
                (*it)->setCheckState(0, Qt::Unchecked);
        }
    } else if (item->checkState(0) == Qt::Checked && item->parent() && item->parent() == m_displaysGroupItem) {
        m_layoutItem->setCheckState(0, Qt::Checked);
    }
}
