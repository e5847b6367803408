#include "display/shared/DisplayImageExport.h"

#include "display/shared/DisplayPluginInterface.h"
#include "display/shared/ExportFileNames.h"
#include "display/shared/ExportPrompts.h"
#include "display/shared/ImageExportPainter.h"

#include "settings/ApplicationSettings.h"
#include "shared/trace/TraceDb.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <vector>

void exportDisplayImage(DisplayPluginInterface* display, const TraceDb* trace, const QString& description,
    const TimeAxisLabels& timeLabels, ExportPrompts* prompts)
{
    if (!display || !display->widget())
        return;
    QWidget* widget = display->widget();
    const int width = widget->width();
    const int height = widget->height();
    const QFontMetrics metrics
        = trace ? QFontMetrics(trace->impl()->applicationSettings().chartAppearanceFont().font) : widget->fontMetrics();

    const bool timeline = trace && display->layoutKind() == DisplayPluginInterface::TimelineLayout;
    const int labelLine = timeline ? metrics.height() + 1 : 0;
    const int imageWidth = timeline ? width - trace->impl()->labelMargin() : width;
    const int imageHeight = height + labelLine;

    ExportPrompts standard;
    const double ratio = widget->devicePixelRatioF();
    ImageExportPainter exporter(ratio, widget->logicalDpiY(), prompts ? *prompts : standard);
    QString name = display->name();
    name = exportNamePart(name);
    QPainter* painter = exporter.forTrace(trace, imageWidth, imageHeight, name, description);
    if (!painter->isActive())
        return;

    if (timeline) {
        painter->save();
        painter->translate(0, labelLine - metrics.descent());
        painter->setFont(trace->impl()->applicationSettings().chartAppearanceFont().font);
        painter->setPen(trace->impl()->applicationSettings().axisPen());
        for (const auto& [position, text] : timeLabels)
            painter->drawText(QPoint(position, 0), text);
        painter->restore();
    }

    // Scroll bars belong to the screen, not to the picture.
    std::vector<QPointer<QScrollBar>> hidden;
    for (QScrollBar* bar : widget->findChildren<QScrollBar*>()) {
        if (bar->isVisible()) {
            hidden.emplace_back(bar);
            bar->hide();
        }
    }
    widget->render(
        painter, QPoint(0, labelLine), QRegion(widget->rect()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    for (const auto& bar : hidden) {
        if (bar)
            bar->show();
    }
}
