#include "display/shared/ColorScalesWidget.h"

#include "display/shared/ColorScale.h"
#include "display/shared/ColorScaleEdit.h"
#include "display/shared/ColorScaleOptionDialog.h"
#include "display/shared/MenuHelpers.h"
#include "settings/ColorScaleSettings.h"
#include "shared/trace/TraceDb.h"
#include "widgets/CustomAutoHideScrollBar.h"

#include <QEvent>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

ColorScalesWidget::ColorScalesWidget(QWidget* parent)
    : QScrollArea(parent)
{
    m_content = new QWidget(this);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setAutoFillBackground(true);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetMaximumSize);
    setFrameShape(QFrame::NoFrame);
    setWidget(m_content);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scrollBar = new CustomAutoHideScrollBar(this);
    scrollBar->setRange(0, 0);
    setVerticalScrollBar(scrollBar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void ColorScalesWidget::setTraceDb(TraceDb* traceDb)
{
    m_traceDb = traceDb;
    for (const QPointer<ColorScale>& scale : std::as_const(m_scales)) {
        if (scale)
            scale->setTraceDb(traceDb);
    }
}

void ColorScalesWidget::setColorScales(const QList<ColorScaleEntry>& entries)
{
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    QSet<QString> shown;
    for (const ColorScaleEntry& entry : entries) {
        if (!entry.settings)
            continue;
        shown.insert(entry.name);
        const QString caption = entry.unit.isEmpty() ? entry.name : entry.name + tr(" in ") + entry.unit;
        QPointer<ColorScale>& scale = m_scales[entry.name];
        if (!scale) {
            scale = new ColorScale(Qt::Horizontal, entry.settings, m_content);
            scale->setTraceDb(m_traceDb);
            connect(scale, &ColorScale::minimumSizeChanged, this, &ColorScalesWidget::updateHeightLimits);
        }
        if (scale->title() != caption)
            scale->setTitle(caption);
        m_layout->addWidget(scale);
    }
    for (auto it = m_scales.cbegin(); it != m_scales.cend(); ++it) {
        if (it.value())
            it.value()->setVisible(shown.contains(it.key()));
    }
    updateHeightLimits();
}

void ColorScalesWidget::updateHeightLimits()
{
    int tallest = 0;
    int total = 0;
    for (const QPointer<ColorScale>& scale : std::as_const(m_scales)) {
        if (!scale || scale->isHidden())
            continue;
        int height = scale->orientation() == Qt::Vertical ? scale->barThickness() + scale->maxLabelWidth() + 14
                                                          : 2 * (scale->barThickness() + 2);
        if (scale->showsValueDistribution())
            height += 40;
        tallest = std::max(tallest, height);
        total += height;
    }
    if (tallest <= 0)
        return;
    const int frame = 2 * frameWidth();
    if (minimumHeight() != tallest + frame)
        setMinimumHeight(tallest + frame);
    if (maximumHeight() != total + frame)
        setMaximumHeight(total + frame);
}

bool ColorScalesWidget::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        if (verticalScrollBar())
            verticalScrollBar()->setPalette(palette());
        if (m_content)
            m_content->setPalette(palette());
    }
    return QScrollArea::event(event);
}

void ColorScalesWidget::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    QTimer::singleShot(0, this, &ColorScalesWidget::updateHeightLimits);
}

ColorScale* ColorScalesWidget::scaleAt(const QPoint& globalPos) const
{
    for (QWidget* widget = viewport()->childAt(viewport()->mapFromGlobal(globalPos)); widget && widget != viewport();
         widget = widget->parentWidget()) {
        if (auto* scale = qobject_cast<ColorScale*>(widget))
            return scale;
    }
    if (m_scales.size() == 1)
        return m_scales.cbegin().value().data();
    return nullptr;
}

void ColorScalesWidget::addColorScaleOptions(const QPointer<QMenu>& menu, const QPoint& globalPos)
{
    if (!menu || !viewport())
        return;
    menu->setToolTipsVisible(true);
    const QPointer<ColorScale> scale = scaleAt(globalPos);
    const QPointer<ColorScaleSettings> settings = scale ? scale->settings() : nullptr;

    QAction* options = menu->addAction(tr("Color Scale..."));
    connect(options, &QAction::triggered, this, [this, settings] {
        if (!settings)
            return;
        auto* dialog = new ColorScaleOptionDialog(new ColorScaleEdit(false, settings, nullptr, true), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    const bool checked = settings && settings->rowValue(ColorScaleSettings::ShowHistogram).toBool();
    QAction* distribution = addUndoableFlagAction(menu, tr("Show Value Distribution"), checked, [settings](bool state) {
        if (settings)
            settings->setRowValue(ColorScaleSettings::ShowHistogram, state);
    });
    const bool enabled = settings != nullptr;
    for (QAction* action : { options, distribution }) {
        action->setEnabled(enabled);
        if (!enabled)
            action->setToolTip(tr("Open the context menu on a color scale to change its settings."));
    }
}
