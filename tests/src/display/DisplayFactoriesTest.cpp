// The factories installed for the display kinds: every kind whose settings
// class exists gets its own settings, also before its main widget exists;
// the zoom toolbar makes its overview strip.

#include "display/DisplayFactories.h"
#include "display/CallTreeDisplay/CallTreeSettings.h"
#include "display/ProcessTimelineDisplay/ProcessTimelineDisplaySettings.h"
#include "display/ZoomDisplay/ZoomDisplaySettings.h"
#include "display/ZoomDisplay/ZoomMainWidget.h"
#include "display/shared/DisplayCatalogue.h"

#include "support/MessageLog.h"

#include <gtest/gtest.h>

namespace {

const DisplayPluginInterface* prototypeNamed(
    const std::vector<std::unique_ptr<DisplayPluginInterface>>& prototypes, const char* title)
{
    for (const auto& prototype : prototypes) {
        if (prototype->name() == QLatin1String(title))
            return prototype.get();
    }
    return nullptr;
}

TEST(DisplayFactoriesTest, KindsWithSettingsClassesGetTheirOwnSettings)
{
    DisplayCatalogue catalogue;
    installDisplayFactories(catalogue);
    const auto prototypes = catalogue.createPrototypes();
    const struct {
        const char* title;
        QString settingsId;
    } cases[] = {
        { "Call Tree", CallTreeSettings().displayId() },
        { "Process Timeline", ProcessTimelineDisplaySettings().displayId() },
    };
    for (const auto& c : cases) {
        const DisplayPluginInterface* prototype = prototypeNamed(prototypes, c.title);
        ASSERT_NE(prototype, nullptr) << c.title;
        EXPECT_EQ(prototype->settings()->displayId(), c.settingsId) << c.title;
        // Its main widget does not exist yet: no display, and a reason.
        testsupport::MessageLog log;
        EXPECT_EQ(prototype->createDisplay(), nullptr) << c.title;
        EXPECT_FALSE(log.lines().isEmpty()) << c.title;
    }
}

TEST(DisplayFactoriesTest, TheZoomToolbarIsCreatableWithItsOverviewStrip)
{
    DisplayCatalogue catalogue;
    installDisplayFactories(catalogue);
    const auto prototypes = catalogue.createPrototypes();
    const DisplayPluginInterface* prototype = prototypeNamed(prototypes, "Zoom Toolbar");
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->settings()->displayId(), ZoomDisplaySettings().displayId());
    EXPECT_EQ(prototype->layoutKind(), DisplayPluginInterface::ZoomLayout);
    const std::unique_ptr<DisplayPluginInterface> display = prototype->createDisplay();
    ASSERT_NE(display, nullptr);
    auto* strip = qobject_cast<ZoomMainWidget*>(display->widget());
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isPreviewMode());
    EXPECT_EQ(&strip->settings(), display->settings());
}

} // namespace
