#pragma once

#include <QColor>
#include <QPointer>
#include <QTreeWidget>

#include <functional>

class ContextData;
#include "shared/trace/TraceDb.h"
class TraceSettings;

// The tree of the Function Legend: one item per function group and, under
// it, the functions of the group, each with a colour box. A function that
// has its group's colour is hidden, or, in traces with more than
// fullTreeLimit functions, has no item at all. Releasing the mouse on a
// colour box lets the user pick a new colour for the group or function in
// the trace's function appearance settings.
class LegendWidget : public QTreeWidget {
    Q_OBJECT

public:
    enum Role {
        FunctionIdRole = Qt::UserRole,
        NameRole = Qt::UserRole + 1,
        DefaultColorRole = Qt::UserRole + 3,
        ColorRole = Qt::UserRole + 4,
    };
    // Up to this many functions every function has an item.
    static constexpr int fullTreeLimit = 20000;

    // Asks for a colour: the initial one and the default one offered as the
    // first custom colour; an invalid colour means cancelled.
    using ColorChooser = std::function<QColor(const QColor& initial, const QColor& defaultColor, QWidget* parent)>;

    explicit LegendWidget(QWidget* parent = nullptr);

    // The definitions listed are context, or the trace's own when null.
    void setTraceDb(TraceDb* traceDb, const ContextData* context = nullptr);
    TraceDb* traceDb() const { return m_traceDb; }
    // Replaces the colour dialog; an empty chooser restores it.
    void setColorChooser(ColorChooser chooser) { m_chooseColor = std::move(chooser); }
    // What "Edit..." and "Export Image..." of the context menu do; the
    // entries do nothing until a handler is set.
    void setPreferencesHandler(std::function<void()> handler) { m_showPreferences = std::move(handler); }
    void setImageExportHandler(std::function<void()> handler) { m_exportImage = std::move(handler); }
    // The colour box of the item at index, in viewport coordinates.
    QRect colorBoxRect(const QModelIndex& index) const;

public slots:
    // Rebuilds every item.
    void setupTree();
    // Follows a change of colours or names.
    void updateTree();
    void updateFont();
    void changeColor(QTreeWidgetItem* item);
    void showPreferences();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TraceSettings* traceSettings() const;

    QPointer<TraceDb> m_traceDb;
    const ContextData* m_context = nullptr;
    ColorChooser m_chooseColor;
    std::function<void()> m_showPreferences;
    std::function<void()> m_exportImage;
    QList<QMetaObject::Connection> m_connections;
};
