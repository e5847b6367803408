#pragma once

#include <QList>
#include <QRect>

class QAbstractScrollArea;
class QWidget;

namespace utils {

// The rectangle moved and shrunk to lie inside the parent (in the parent's
// coordinates), or inside the union of all screens when parent is null.
QRect fitIntoScreen(const QRect& rect, const QWidget* parent);

// The rectangle moved and shrunk to lie inside the area; unchanged when the
// area is empty.
QRect fitIntoArea(const QRect& rect, const QRect& area);

// The rectangle moved and shrunk to lie inside one screen: the one it
// overlaps most, else the one whose centre is nearest to its own. A window
// placed this way never straddles two screens of different sizes nor lands
// in the gap between them. Unchanged when there is no screen.
QRect fitIntoScreens(const QRect& rect, const QList<QRect>& screens);

// Gives the view a fixed-pitch font when the system can resolve one; the
// view keeps its font otherwise.
void setMonospaceFont(QAbstractScrollArea* view);

} // namespace utils
