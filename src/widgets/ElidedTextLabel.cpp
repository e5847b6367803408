#include "widgets/ElidedTextLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// Shaping costs time in the text's length; a caption never shows more than
// its width holds, so only a prefix of a long one is shaped.
QString shownPrefix(const QString& text, int width, bool& cut)
{
    const qsizetype limit = std::max<qsizetype>(256, qsizetype { 4 } * std::max(width, 0));
    cut = text.size() > limit;
    if (!cut)
        return text;
    QString prefix = text.left(limit);
    if (prefix.back().isHighSurrogate())
        prefix.chop(1);
    return prefix;
}

} // namespace

void ElidedTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (autoFillBackground())
        painter.fillRect(QRect(0, 0, width(), height()), palette().brush(backgroundRole()));
    QStyleOption option;
    option.initFrom(this);
    const QFontMetrics metrics(font());
    const QRect area = contentsRect();
    bool cut = false;
    const QString shown = shownPrefix(text(), area.width(), cut);
    QString elided = metrics.elidedText(shown, Qt::ElideRight, area.width());
    if (cut && elided == shown) {
        // The prefix fits (characters without width): still mark the cut.
        const QString ellipsis(QChar(0x2026));
        elided = metrics.elidedText(shown, Qt::ElideRight, area.width() - metrics.horizontalAdvance(ellipsis));
        if (elided == shown)
            elided += ellipsis;
    }
    style()->drawItemText(&painter, area, Qt::AlignLeft, option.palette, isEnabled(), elided, foregroundRole());
}
