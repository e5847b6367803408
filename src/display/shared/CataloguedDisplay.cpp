#include "display/shared/CataloguedDisplay.h"

#include "display/shared/DisplayWidget.h"

#include "settings/DummyDisplaySettings.h"

#include <QDebug>

CataloguedDisplay::CataloguedDisplay(
    const DisplayKind& kind, std::shared_ptr<const DisplayFactory> factory, bool withWidget)
    : m_kind(&kind)
    , m_factory(std::move(factory))
{
    m_settings = m_factory && m_factory->settings ? m_factory->settings() : nullptr;
    if (!m_settings)
        m_settings = std::make_unique<DummyDisplaySettings>();
    if (withWidget && m_factory && m_factory->widget)
        setWidget(m_factory->widget(*m_settings));
}

CataloguedDisplay::~CataloguedDisplay()
{
    // The widget may still read its settings while it goes.
    setWidget(nullptr);
}

std::unique_ptr<DisplayPluginInterface> CataloguedDisplay::createDisplay() const
{
    if (!m_factory || !m_factory->widget) {
        qWarning().noquote() << "Cannot create a" << name() << "display: its main widget is not available";
        return nullptr;
    }
    auto display = std::make_unique<CataloguedDisplay>(*m_kind, m_factory, true);
    if (!display->displayWidget()) {
        qWarning().noquote() << "Cannot create a" << name() << "display: building its main widget failed";
        return nullptr;
    }
    return display;
}
