#include "utils/WidgetUtils.h"

#include <QAbstractScrollArea>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace utils {

QRect fitIntoScreen(const QRect& rect, const QWidget* parent)
{
    QRect area;
    if (parent) {
        area = QRect(0, 0, parent->width(), parent->height());
    } else {
        for (const QScreen* screen : QGuiApplication::screens())
            area = area.united(screen->geometry());
    }
    return fitIntoArea(rect, area);
}

QRect fitIntoArea(const QRect& rect, const QRect& area)
{
    // Without a screen (or parent) there is nothing to fit into.
    if (area.isEmpty())
        return rect;

    const int width = std::min(rect.width(), area.width());
    const int height = std::min(rect.height(), area.height());
    const int right = std::min(rect.right(), area.right());
    const int bottom = std::min(rect.bottom(), area.bottom());
    const int left = std::max(right - width + 1, area.left());
    const int top = std::max(bottom - height + 1, area.top());
    return QRect(left, top, width, height);
}

QRect fitIntoScreens(const QRect& rect, const QList<QRect>& screens)
{
    const QRect* best = nullptr;
    qint64 bestOverlap = 0;
    qint64 bestDistance = 0;
    for (const QRect& screen : screens) {
        if (screen.isEmpty())
            continue;
        const QRect common = screen.intersected(rect);
        const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const QPoint offset = screen.center() - rect.center();
        const qint64 distance = qint64(offset.x()) * offset.x() + qint64(offset.y()) * offset.y();
        if (!best || overlap > bestOverlap || (overlap == bestOverlap && overlap == 0 && distance < bestDistance)) {
            best = &screen;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return best ? fitIntoArea(rect, *best) : rect;
}

void setMonospaceFont(QAbstractScrollArea* view)
{
    if (!view)
        return;
    QFont font = view->font();
    // Judge by what the font database resolves, not by the request.
    const auto fixed = [](const QFont& f) { return QFontInfo(f).fixedPitch(); };
    if (fixed(font))
        return;

    font.setFamily("DejaVu Sans Mono");
    if (!fixed(font)) {
        font.setFamily("Courier New");
        if (!fixed(font)) {
            font.setStyleHint(QFont::Monospace);
            if (!fixed(font))
                font.setStyleHint(QFont::TypeWriter);
        }
    }
    if (fixed(font))
        view->setFont(font);
}

} // namespace utils
