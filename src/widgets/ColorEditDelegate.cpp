#include "widgets/ColorEditDelegate.h"

#include "widgets/ColorSwatch.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>

#include <stdexcept>

namespace {

bool holdsColor(const QVariant& value)
{
    return value.isValid() && value.canConvert<QColor>() && value.value<QColor>().isValid();
}

bool isColorCell(const QModelIndex& index)
{
    return holdsColor(index.data(Qt::ForegroundRole));
}

} // namespace

ColorEditDelegate::ColorEditDelegate(QAbstractItemView* view, const std::vector<int>& columns)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    if (!view)
        throw std::invalid_argument("A colour delegate needs a view");
    for (int column : columns)
        view->setItemDelegateForColumn(column, this);
    view->setAttribute(Qt::WA_MouseTracking);
    // Moves without a button reach the viewport only when it tracks the mouse itself.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

void ColorEditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!painter || !isColorCell(index))
        return;
    const QPen pen(option.palette.color(QPalette::Text));
    const int p = pen.width() + 1;
    const QRect& r = option.rect;
    const QRect swatch(QPoint(r.left(), r.top() + 1), QPoint(r.right() - p, r.bottom() - p));
    painter->save();
    painter->fillRect(swatch, checkerboardBrush());
    painter->setPen(pen);
    painter->setBrush(QBrush(index.data(Qt::ForegroundRole).value<QColor>(), Qt::SolidPattern));
    painter->drawRect(swatch);
    painter->restore();
}

bool ColorEditDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !model)
        return false;
    if (!isColorCell(index))
        return false;
    event->accept();
    const QVariant defaultColor = index.data(DefaultColorRole);
    if (holdsColor(defaultColor))
        QColorDialog::setCustomColor(0, defaultColor.value<QColor>());

    // The dialog runs its own event loop: the model, the cell or the view may be gone when it returns.
    const QPointer<QAbstractItemModel> guardedModel(model);
    const QPersistentModelIndex cell(index);
    const QColor color = QColorDialog::getColor(index.data(Qt::ForegroundRole).value<QColor>(),
        qobject_cast<QWidget*>(parent()), QString(), QColorDialog::ShowAlphaChannel);
    if (!color.isValid() || !guardedModel || !cell.isValid())
        return true;
    guardedModel->setData(cell, color, Qt::ForegroundRole);
    if (m_view && m_view->selectionModel()) {
        const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
        for (const QModelIndex& other : selected) {
            if (other.model() == guardedModel && other.column() == cell.column() && isColorCell(other))
                guardedModel->setData(other, color, Qt::ForegroundRole);
        }
    }
    return true;
}

bool ColorEditDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && m_view && watched == m_view->viewport()) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_view->indexAt(move->position().toPoint());
        if (m_view->itemDelegateForIndex(index) == this && isColorCell(index))
            m_view->viewport()->setCursor(Qt::PointingHandCursor);
        else
            m_view->viewport()->unsetCursor();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
