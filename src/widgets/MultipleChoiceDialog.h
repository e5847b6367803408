#pragma once

#include "widgets/SearchField.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

// Lets the user pick one text out of a list that a search field filters;
// OK reports the chosen text through itemSelected().
class MultipleChoiceDialog : public QDialog {
    Q_OBJECT

public:
    // A top-level dialog listing items in the given order.
    explicit MultipleChoiceDialog(const QStringList& items);
    ~MultipleChoiceDialog() override;

signals:
    void itemSelected(QString item);

private:
    void filter();
    void choose();

    QPointer<QListWidget> m_list;
    QPointer<SearchField> m_searchField;
    QPointer<QPushButton> m_okButton;
};
