#pragma once

#include "display/shared/BaseDisplay.h"
#include "display/shared/DisplayKind.h"

#include "settings/DisplaySettings.h"

#include <memory>

// A display of one kind of the catalogue: the kind's constants, its own
// settings and the main widget its factory builds on them. A prototype has
// settings but no widget.
class CataloguedDisplay : public BaseDisplay {
    Q_OBJECT

public:
    // With a widget when the factory can build one and withWidget is set.
    CataloguedDisplay(const DisplayKind& kind, std::shared_ptr<const DisplayFactory> factory, bool withWidget);
    ~CataloguedDisplay() override;

    const DisplayKind& kind() const { return *m_kind; }

    // Null, with the reason logged, when the kind's main widget cannot be
    // built here.
    std::unique_ptr<DisplayPluginInterface> createDisplay() const override;
    bool isRegularDisplay() const override { return m_kind->regular; }
    QIcon icon() const override { return m_kind->icon(); }
    QString name() const override { return m_kind->translatedTitle(); }
    int layoutKind() const override { return m_kind->layoutKind; }
    bool isUnique() const override { return m_kind->unique; }
    int displayNumber() const override { return m_kind->number; }
    int placement() const override { return m_kind->placement; }
    std::pair<float, float> relativeSize() const override { return m_kind->relativeSize; }
    DisplaySettings* settings() const override { return m_settings.get(); }

private:
    const DisplayKind* m_kind;
    std::shared_ptr<const DisplayFactory> m_factory;
    std::unique_ptr<DisplaySettings> m_settings;
};
