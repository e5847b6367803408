#include "ProgramResources.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ProgramResources, ReleaseNotesAttributionsAndIconsAreCompiledIn)
{
    registerProgramResources();
    registerProgramResources();
    for (const char* path :
        { ":/news/index.template.md", ":/news/News_10.8.0.md", ":/oss-attributions/oss-attributions.md",
            ":/icons/apps/orvane.svg", ":/icons/dialogs/orvane_dialog_icon.png", ":/icons/dialogs/open_logo.png" })
        EXPECT_TRUE(QFile::exists(QLatin1String(path))) << path;
}

TEST(ProgramResources, ActionIconsFallBackToBundledOnesOnlyWhereBundled)
{
    const QString theme = QIcon::themeName();
    // A theme that has nothing, as on a desktop without icon themes.
    QIcon::setThemeName(QStringLiteral("orvane-test-empty-theme"));
    EXPECT_FALSE(actionIcon(QStringLiteral("help-whats-new")).isNull());
    EXPECT_FALSE(actionIcon(QStringLiteral("help-whats-new")).pixmap(16, 16).isNull());
    EXPECT_TRUE(actionIcon(QStringLiteral("no-such-action")).isNull());
    EXPECT_FALSE(programIcon().pixmap(64, 64).isNull());
    QIcon::setThemeName(theme);
}

} // namespace
