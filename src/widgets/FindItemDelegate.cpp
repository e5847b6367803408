#include "widgets/FindItemDelegate.h"

#include "widgets/Completer.h"

FindItemDelegate::FindItemDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void FindItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    if ((copy.state & QStyle::State_MouseOver) && !(copy.state & QStyle::State_Selected)) {
        auto* completer = qobject_cast<Completer*>(parent());
        // The row became current and is painted again.
        if (completer && completer->hoverRow(index.row()))
            return;
    }
    const QBrush highlight = copy.palette.brush(QPalette::Active, QPalette::Highlight);
    const QBrush highlightedText = copy.palette.brush(QPalette::Active, QPalette::HighlightedText);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        copy.palette.setBrush(group, QPalette::Highlight, highlight);
        copy.palette.setBrush(group, QPalette::HighlightedText, highlightedText);
    }
    QItemDelegate::paint(painter, copy, index);
}
