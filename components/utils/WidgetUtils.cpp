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
    // Without a screen there is nothing to fit into.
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
