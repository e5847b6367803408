#include "display/LegendDisplay/LegendDisplay.h"

#include "display/LegendDisplay/LegendDisplayMainWidget.h"
#include "display/LegendDisplay/LegendWidget.h"
#include "display/shared/DisplayCatalogue.h"

#include "settings/DummyDisplaySettings.h"

#include <stdexcept>

namespace {

const DisplayKind& legendKind()
{
    const DisplayKind* kind = DisplayCatalogue::kind(QStringLiteral("LegendDisplay"));
    if (!kind)
        throw std::logic_error("the display catalogue lacks the legend");
    return *kind;
}

std::shared_ptr<const DisplayFactory> sharedFactory()
{
    static const std::shared_ptr<const DisplayFactory> made
        = std::make_shared<const DisplayFactory>(LegendDisplay::factory());
    return made;
}

} // namespace

DisplayFactory LegendDisplay::factory()
{
    return { [] { return std::make_unique<DummyDisplaySettings>(); },
        [](DisplaySettings& settings) -> DisplayWidget* { return new LegendDisplayMainWidget(settings); } };
}

LegendDisplay::LegendDisplay(bool prototype)
    : CataloguedDisplay(legendKind(), sharedFactory(), !prototype)
    , m_mainWidget(qobject_cast<LegendDisplayMainWidget*>(widget()))
{
}

LegendDisplay::~LegendDisplay() = default;

std::unique_ptr<DisplayPluginInterface> LegendDisplay::createDisplay() const
{
    return std::make_unique<LegendDisplay>(false);
}

void LegendDisplay::setTraceDb(TraceDb* traceDb, const ContextData* context)
{
    CataloguedDisplay::setTraceDb(traceDb);
    if (!m_mainWidget)
        return;
    if (LegendWidget* legend = m_mainWidget->legendWidget())
        legend->setTraceDb(traceDb, context);
}
