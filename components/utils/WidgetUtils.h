#pragma once

#include <QRect>

class QAbstractScrollArea;
class QWidget;

namespace utils {

// The rectangle moved and shrunk to lie inside the parent (in the parent's
// coordinates), or inside the union of all screens when parent is null.
QRect fitIntoScreen(const QRect& rect, const QWidget* parent);

// Gives the view a fixed-pitch font when the system can resolve one; the
// view keeps its font otherwise.
void setMonospaceFont(QAbstractScrollArea* view);

} // namespace utils
