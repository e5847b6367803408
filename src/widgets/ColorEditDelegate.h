#pragma once

#include <QAbstractItemView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <vector>

// Paints the colours of a view's colour cells (their Qt::ForegroundRole data) as swatches and lets a click change
// them with the colour dialog, the selected cells of the same column included.
class ColorEditDelegate : public QStyledItemDelegate {
public:
    // A second colour of a cell, offered as the dialog's first custom colour.
    static constexpr int DefaultColorRole = Qt::UserRole + 25;

    ColorEditDelegate(QAbstractItemView* view, const std::vector<int>& columns);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return { 5, 5 }; }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> m_view;
};
