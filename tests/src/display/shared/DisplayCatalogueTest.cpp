// The catalogue of display kinds: the prototypes the main window builds,
// what each kind answers, and displays made from a prototype.

#include "DisplayTestSupport.h"

#include "display/shared/CataloguedDisplay.h"
#include "display/shared/DisplayCatalogue.h"

#include "support/MessageLog.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

using displaytest::RecordingSettings;
using displaytest::RecordingWidget;

namespace {

DisplayPluginInterface* find(const std::vector<std::unique_ptr<DisplayPluginInterface>>& displays, const QString& title)
{
    for (const auto& display : displays) {
        if (display->name() == title)
            return display.get();
    }
    return nullptr;
}

TEST(DisplayCatalogueTest, PrototypesCoverEveryKindWithSettingsAndNoWidget)
{
    const DisplayCatalogue catalogue;
    const auto prototypes = catalogue.createPrototypes();
    ASSERT_EQ(prototypes.size(), DisplayCatalogue::kinds().size());
    QSet<QString> titles;
    QSet<int> listedNumbers;
    for (const auto& prototype : prototypes) {
        const QString title = prototype->name();
        EXPECT_FALSE(titles.contains(title)) << title.toStdString();
        titles.insert(title);
        EXPECT_EQ(prototype->widget(), nullptr) << title.toStdString();
        EXPECT_EQ(prototype->traceDb(), nullptr);
        ASSERT_NE(prototype->settings(), nullptr) << title.toStdString();
        EXPECT_FALSE(prototype->icon().isNull()) << title.toStdString();
        EXPECT_NE(prototype->displayNumber(), 202);
        EXPECT_EQ(qobject_cast<DisplayPluginInterface*>(prototype->object()), prototype.get());
        const int number = prototype->displayNumber();
        if (number != 0 && number != DisplayPluginInterface::unlistedDisplayNumber) {
            EXPECT_FALSE(listedNumbers.contains(number)) << number;
            listedNumbers.insert(number);
            // The numbers group the kinds: 1xx and 2xx are timelines.
            EXPECT_EQ(prototype->layoutKind() == DisplayPluginInterface::TimelineLayout, number < 300)
                << title.toStdString();
        }
    }
    QSet<const DisplaySettings*> settings;
    for (const auto& prototype : prototypes)
        settings.insert(prototype->settings());
    EXPECT_EQ(static_cast<std::size_t>(settings.size()), prototypes.size());
}

TEST(DisplayCatalogueTest, SpecialKindsAnswerTheirOwnConstants)
{
    const auto prototypes = DisplayCatalogue().createPrototypes();
    const struct {
        const char* title;
        int number;
        int layout;
        bool unique;
        bool regular;
    } cases[] = {
        { "Time Axis", DisplayPluginInterface::unlistedDisplayNumber, DisplayPluginInterface::TimelineLayout, false,
            false },
        { "Orvane", DisplayPluginInterface::unlistedDisplayNumber, DisplayPluginInterface::ChartLayout, true, true },
        { "Zoom Toolbar", 0, DisplayPluginInterface::ZoomLayout, false, true },
        { "Function Legend", 900, DisplayPluginInterface::ChartLayout, true, true },
        { "Marker View", 901, DisplayPluginInterface::ChartLayout, true, true },
        { "Context View", 902, DisplayPluginInterface::ChartLayout, true, true },
        { "Call Tree", 501, DisplayPluginInterface::ChartLayout, false, true },
        { "Shared Resource Timeline", 102, DisplayPluginInterface::TimelineLayout, false, true },
    };
    for (const auto& c : cases) {
        const DisplayPluginInterface* display = find(prototypes, QString::fromLatin1(c.title));
        ASSERT_NE(display, nullptr) << c.title;
        EXPECT_EQ(display->displayNumber(), c.number) << c.title;
        EXPECT_EQ(display->layoutKind(), c.layout) << c.title;
        EXPECT_EQ(display->isUnique(), c.unique) << c.title;
        EXPECT_EQ(display->isRegularDisplay(), c.regular) << c.title;
        EXPECT_TRUE(display->shortcutText().isEmpty());
    }
    EXPECT_EQ(find(prototypes, QStringLiteral("Function Legend"))->relativeSize(), std::make_pair(0.3F, 0.3F));
    EXPECT_EQ(find(prototypes, QStringLiteral("Time Axis"))->relativeSize(), std::make_pair(0.5F, 0.0F));
    EXPECT_EQ(find(prototypes, QStringLiteral("Shared Resource Timeline"))->placement(), 3);
}

TEST(DisplayCatalogueTest, KindsWithoutTheirWidgetFailClearly)
{
    const auto prototypes = DisplayCatalogue().createPrototypes();
    const DisplayPluginInterface* tree = find(prototypes, QStringLiteral("System Tree"));
    ASSERT_NE(tree, nullptr);
    testsupport::MessageLog log;
    EXPECT_EQ(tree->createDisplay(), nullptr);
    EXPECT_FALSE(log.lines().filter(QStringLiteral("System Tree")).isEmpty());
    EXPECT_THROW(DisplayCatalogue().setFactory(QStringLiteral("NoSuchDisplay"), {}), std::invalid_argument);
}

TEST(DisplayCatalogueTest, CreatedDisplaysOwnTheirSettingsAndWidgets)
{
    DisplayCatalogue catalogue;
    catalogue.setFactory(QStringLiteral("CallTreeDisplay"),
        { [] { return std::make_unique<RecordingSettings>(); },
            [](DisplaySettings& settings) { return new RecordingWidget(settings); } });
    EXPECT_TRUE(catalogue.canCreate(QStringLiteral("CallTreeDisplay")));
    EXPECT_FALSE(catalogue.canCreate(QStringLiteral("SystemTreeDisplay")));
    const auto prototypes = catalogue.createPrototypes();
    const DisplayPluginInterface* prototype = find(prototypes, QStringLiteral("Call Tree"));
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->widget(), nullptr);
    prototype->settings()->setValue<bool>("flag", true);

    auto first = prototype->createDisplay();
    auto second = prototype->createDisplay();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->settings(), second->settings());
    ASSERT_NE(first->displayWidget(), nullptr);
    EXPECT_NE(first->displayWidget(), second->displayWidget());
    EXPECT_EQ(&first->displayWidget()->settings(), first->settings());
    EXPECT_EQ(first->name(), QStringLiteral("Call Tree"));
    // Nothing comes from the prototype, and one display's change stays its own.
    EXPECT_FALSE(first->settings()->value<bool>("flag"));
    first->settings()->setValue<bool>("flag", true);
    EXPECT_FALSE(second->settings()->value<bool>("flag"));
}

TEST(DisplayCatalogueTest, DarkPaletteChoosesTheDarkIconWhereThereIsOne)
{
    const QPalette original = QGuiApplication::palette();
    const auto prototypes = DisplayCatalogue().createPrototypes();
    const DisplayPluginInterface* tree = find(prototypes, QStringLiteral("Call Tree"));
    const DisplayPluginInterface* summary = find(prototypes, QStringLiteral("Function Summary"));
    QPalette palette = original;
    palette.setColor(QPalette::Base, QColor(250, 250, 250));
    QGuiApplication::setPalette(palette);
    const qint64 treeLight = tree->icon().cacheKey();
    const qint64 summaryLight = summary->icon().cacheKey();
    EXPECT_EQ(tree->icon().cacheKey(), treeLight);
    palette.setColor(QPalette::Base, QColor(20, 20, 20));
    QGuiApplication::setPalette(palette);
    const qint64 treeDark = tree->icon().cacheKey();
    const qint64 summaryDark = summary->icon().cacheKey();
    QGuiApplication::setPalette(original);
    if (QIcon::hasThemeIcon(QStringLiteral("view-list-tree")))
        GTEST_SKIP() << "the desktop's icon theme draws the call tree in both palettes";
    EXPECT_NE(treeLight, treeDark);
    EXPECT_EQ(summaryLight, summaryDark);
}

} // namespace
