#pragma once

#include <QWidget>

// A table cell that centres one widget (a row's check box or radio button)
// and passes the focus on to it.
class ListEditWidgetCell : public QWidget {
    Q_OBJECT
public:
    ListEditWidgetCell(QWidget* widget, QWidget* parent);

    QWidget* widget() const { return m_widget; }

private:
    QWidget* m_widget = nullptr;
};
