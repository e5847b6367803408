#pragma once

#include "widgets/SearchField.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// The choice of one process among many: a searchable list of processes
// (name, location id). OK or a double click hands the chosen id to the
// apply callback, as long as the object it belongs to still exists.
class SelectProcessDialog : public QDialog {
    Q_OBJECT

public:
    SelectProcessDialog(const std::vector<std::pair<QString, int>>& processes, const QPointer<QObject>& context,
        std::function<void(int)> apply, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    SearchField* searchField() const { return m_searchField; }

public slots:
    // With exactly one row selected: applies its id and accepts.
    void okClicked();
    // Shows the rows that match the search, selects the first of them.
    void applyFilter();
    void itemDoubleClicked(QListWidgetItem* item);

private:
    QPointer<QListWidget> m_list;
    QPointer<SearchField> m_searchField;
    QPointer<QObject> m_context;
    std::function<void(int)> m_apply;
};
