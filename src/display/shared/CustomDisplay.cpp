#include "display/shared/CustomDisplay.h"

#include <QWidget>

#include <stdexcept>
#include <utility>

CustomDisplay::CustomDisplay(QWidget* widget, QString title, QIcon icon)
    : m_widget(widget)
    , m_title(std::move(title))
    , m_icon(std::move(icon))
{
    if (m_widget)
        m_widget->setProperty(propertyName, QVariant::fromValue<TraceDisplayInterface*>(this));
}

CustomDisplay::~CustomDisplay()
{
    delete m_widget.data();
}

std::unique_ptr<DisplayPluginInterface> CustomDisplay::createDisplay() const
{
    throw std::invalid_argument("This display does not implement creation!");
}

QString CustomDisplay::name() const
{
    return m_title.isEmpty() ? QStringLiteral("Orvane") : m_title;
}
