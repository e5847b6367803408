#pragma once

#include <QItemDelegate>

// Paints the completer's rows; a hovered row becomes the current one, and
// the selection keeps its active colours when the popup has no focus.
class FindItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit FindItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
