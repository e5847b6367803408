#pragma once

#include "utils/NaturalSortKey.h"

#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QSet>
#include <QStringList>

#include <vector>

class ContextData;
class QIcon;
class QLineEdit;
class StateAppearanceSettings;
class StateNameSettings;

// The word-completion popup of a line edit: lists the entries whose text
// contains what was typed and writes the picked one back into the line edit.
class Completer : public QListWidget {
    Q_OBJECT
public:
    enum ItemType { None = 0, Function = 1, FunctionGroup = 2, History = 3, SourceCodeLocation = 4, SourceFile = 5 };
    enum PopupMode { FilterPopup = 0, HistoryPopup = 1 };

    struct Item {
        QString text;
        int type = None;
        int id = -1;
        // Owned by the appearance settings.
        const QIcon* icon = nullptr;
    };

    Completer(QLineEdit* lineEdit, int mode);
    Completer(QLineEdit* lineEdit, ContextData* context, StateAppearanceSettings* stateAppearance,
        StateNameSettings* stateNames, int mode);

    void setItems(QList<Completer::Item> items);
    void setWords(const QSet<int>& functionIds);
    void setColoredWords(const QSet<int>& functionIds);
    bool selectEntry(int type, const QString& name);

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool hoverRow(int row);

    static bool cursorOverTextArea(QLineEdit* lineEdit);
    static QString categoryName(int type);

signals:
    void selectedItemChanged();
    void appliedItem();
    void updatedWordList(QStringList words);

public slots:
    void updateList();
    Completer::Item lastSelectedItem();
    void itemDoubleClickedSlot(QListWidgetItem* item);
    void updateStateNames();

private:
    struct Entry {
        Entry(const Item& item, int position)
            : item(item)
            , key(item.text, position)
        {
        }
        Item item;
        // UTF-8 key split into digit and text runs once, for sorting.
        NaturalSortKey key;
    };

    void initialize();
    QList<Item> functionItems(const QSet<int>& functionIds) const;
    void sortAndPublish();
    bool pointerOverLineEditOrPopup() const;
    void applyRow(int row);

    ContextData* m_context = nullptr;
    StateAppearanceSettings* m_stateAppearance = nullptr;
    StateNameSettings* m_stateNames = nullptr;
    QLineEdit* m_lineEdit = nullptr;
    QList<QObject*> m_watchedAncestors;
    QStringList m_words;
    Item m_lastSelectedItem;
    std::vector<Entry> m_entries;
    int m_mode = FilterPopup;
    QPoint m_lastCursorPos;
};

Q_DECLARE_METATYPE(Completer::Item)
