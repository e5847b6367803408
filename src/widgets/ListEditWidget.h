#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;
class QRadioButton;
class QTableWidget;

// Edits a list of named entries (filters, custom metrics): shows them with a
// check box or, in exclusive mode, a radio button each, and reports the
// user's requests as signals; the owner does the work and refills the list.
class ListEditWidget : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString description;
        bool active = false;
        bool conflict = false;
        bool editable = true;
    };

    explicit ListEditWidget(bool exclusive = false, QWidget* parent = nullptr);

    void addItem(const ListEditWidget::Item& item);
    void clear();
    void setDescription(int row, const QString& description);
    QString uniqueDescription(const QString& text);
    int activeRow();
    void selectRow(int row);
    void setOkButtonVisible(bool visible);
    QRadioButton* radioButton(int row);

signals:
    void itemStateChanged(int item, bool active);
    void add();
    void edit(int item);
    void remove(int item);
    void duplicate(int item, QString newDescription, bool active);
    void okClicked();
    void importClicked();
    void exportClicked();
    void activeItemChanged();

private slots:
    void currentCellChangedSlot();
    void itemClickedSlot();
    void itemDoubleClickedSlot();
    void editClickedSlot();
    void duplicateClickedSlot();
    void removeClickedSlot();
    void activeItemChangedSlot();

private:
    void rebuildTable();
    bool isEntryRow(int row) const { return row >= 0 && row < m_items.size(); }
    QWidget* rowButton(int row) const;

    QPushButton* m_addButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_duplicateButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QTableWidget* m_table = nullptr;
    QList<Item> m_items;
    bool m_exclusive = false;
    bool m_updating = false;
};
