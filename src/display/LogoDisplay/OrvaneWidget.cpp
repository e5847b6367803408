#include "display/LogoDisplay/OrvaneWidget.h"

#include "display/shared/TraceAccessors.h"

#include "shared/trace/TraceDb.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

OrvaneWidget::OrvaneWidget(DisplaySettings& settings, QWidget* parent)
    : DisplayWidget(settings, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_AcceptDrops);
}

const QImage& OrvaneWidget::logo()
{
    static const QImage image(QString::fromLatin1(logoResource));
    return image;
}

QRect OrvaneWidget::logoSquare(const QSize& size)
{
    // Right and bottom pixel coordinates.
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    if (right >= bottom)
        return { (right - bottom) / 2, 0, bottom + 1, bottom + 1 };
    return { 0, (bottom - right) / 2, right + 1, right + 1 };
}

void OrvaneWidget::handleChange(int kind, const QVariant& data)
{
    DisplayWidget::handleChange(kind, data);
    if (kind == TraceDbImpl::BackgroundColor)
        update();
}

void OrvaneWidget::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    const QBrush background
        = traceDb() ? displayBackgroundBrush(*traceDb()) : QBrush(QGuiApplication::palette().color(QPalette::Base));
    painter.fillRect(rect(), background);
    if (width() > 0 && height() > 0)
        painter.drawImage(logoSquare(size()), logo());
}
