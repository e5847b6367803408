#include "widgets/SelectColumnsModel.h"

#include <QCollator>
#include <QLocale>

#include <functional>

SelectColumnsModel::SelectColumnsModel(QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_lessThan(naturalLessThan())
{
}

SelectColumnsModel::LessThan SelectColumnsModel::naturalLessThan()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return [collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
}

void SelectColumnsModel::setLabelColumn(int column)
{
    m_labelColumn = column;
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void SelectColumnsModel::setHiddenColumns(const std::set<int>& columns)
{
    m_hiddenColumns = columns;
    invalidateColumnsFilter();
}

void SelectColumnsModel::setExcludedValues(const ExcludedValues& values)
{
    m_excludedValues = values;
    invalidateRowsFilter();
}

void SelectColumnsModel::setNaturalSort(bool natural)
{
    m_naturalSort = natural;
    invalidate();
}

void SelectColumnsModel::setLessThan(LessThan lessThan)
{
    m_lessThan = std::move(lessThan);
    invalidate();
}

QVariant SelectColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QAbstractItemModel* source = sourceModel();
    if (orientation == Qt::Vertical && source && m_labelColumn >= 0 && m_labelColumn < source->columnCount()) {
        const QModelIndex sourceIndex = mapToSource(index(section, 0));
        if (sourceIndex.isValid())
            return source->data(source->index(sourceIndex.row(), m_labelColumn), role);
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool SelectColumnsModel::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const
{
    return !m_hiddenColumns.contains(sourceColumn);
}

bool SelectColumnsModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return true;
    for (const auto& [column, roles] : m_excludedValues) {
        const QModelIndex cell = source->index(sourceRow, column, sourceParent);
        if (!cell.isValid())
            continue;
        for (const auto& [role, values] : roles) {
            if (values.contains(cell.data(role)))
                return false;
        }
    }
    return true;
}

bool SelectColumnsModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (m_naturalSort) {
        const QVariant a = left.model() ? left.data(sortRole()) : QVariant();
        const QVariant b = right.model() ? right.data(sortRole()) : QVariant();
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
            if (!m_lessThan)
                throw std::bad_function_call();
            return m_lessThan(a.toString(), b.toString());
        }
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
