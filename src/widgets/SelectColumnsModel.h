#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <functional>
#include <map>
#include <set>

// The proxy between a summary table and its model: it hides chosen columns,
// hides rows by the values of their cells, labels rows from a column and
// sorts texts in natural order ("item2" before "item10").
class SelectColumnsModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using LessThan = std::function<bool(const QString&, const QString&)>;
    // Source column -> item-data role -> values that hide a row.
    using ExcludedValues = std::map<int, std::map<int, QList<QVariant>>>;

    explicit SelectColumnsModel(QObject* parent = nullptr);

    // The collator order of the default locale (English for the C locale),
    // digit runs compared by value.
    static LessThan naturalLessThan();

    void setLabelColumn(int column);
    int labelColumn() const { return m_labelColumn; }
    void setHiddenColumns(const std::set<int>& columns);
    const std::set<int>& hiddenColumns() const { return m_hiddenColumns; }
    void setExcludedValues(const ExcludedValues& values);
    const ExcludedValues& excludedValues() const { return m_excludedValues; }
    void setNaturalSort(bool natural);
    bool naturalSort() const { return m_naturalSort; }
    void setLessThan(LessThan lessThan);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int m_labelColumn = -1;
    std::set<int> m_hiddenColumns;
    ExcludedValues m_excludedValues;
    bool m_naturalSort = true;
    LessThan m_lessThan;
};
