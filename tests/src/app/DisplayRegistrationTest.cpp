// The display prototypes the main window makes at start and the names of the
// displays it offers to remote control.

#include "MainWindow.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/ApplicationSettings.h"
#include "support/SettingsSandbox.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using testsupport::SettingsSandbox;

struct PrototypeRow {
    QString name;
    int layoutKind;
    bool unique;
    int number;
};

// Every display kind in the order the prototypes are made.
const std::vector<PrototypeRow> expectedPrototypes {
    { "Call Tree", 0, false, 501 },
    { "Collective Operation Summary", 0, false, 303 },
    { "Communication Matrix", 0, false, 500 },
    { "Context View", 0, true, 902 },
    { "Counter Data Timeline", 1, false, 104 },
    { "Function Summary", 0, false, 300 },
    { "I/O Summary", 0, false, 304 },
    { "Message Summary", 0, false, 302 },
    { "Shared Resource Timeline", 1, false, 102 },
    { "Function Legend", 0, true, 900 },
    { "Marker View", 0, true, 901 },
    { "Master Timeline", 1, false, 100 },
    { "Message Summary Timeline", 1, false, 201 },
    { "Performance Radar", 1, false, 103 },
    { "Process Summary", 0, false, 301 },
    { "Process Timeline", 1, false, 101 },
    { "I/O Summary Timeline", 1, false, 203 },
    { "Summary Timeline", 1, false, 200 },
    { "System Tree", 0, false, 502 },
    { "Time Axis", 1, false, 10000 },
    { "Orvane", 0, true, 10000 },
    { "Zoom Toolbar", 2, false, 0 },
    // The area of the timelines, which the views make themselves.
    { "Timeline", 0, false, 10000 },
};

// The timelines, then the summaries, the matrix and the trees, by number.
const QStringList expectedRemoteNames {
    "Master Timeline",
    "Process Timeline",
    "Shared Resource Timeline",
    "Performance Radar",
    "Counter Data Timeline",
    "Summary Timeline",
    "Message Summary Timeline",
    "I/O Summary Timeline",
    "Function Summary",
    "Process Summary",
    "Message Summary",
    "Collective Operation Summary",
    "I/O Summary",
    "Communication Matrix",
    "Call Tree",
    "System Tree",
};

// Translates every text of a display class by marking it.
class MarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (!QByteArray(context).endsWith("Display"))
            return {};
        return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
    }
};

class DisplayRegistrationTest : public testing::Test {
protected:
    SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
};

TEST_F(DisplayRegistrationTest, MakesOnePrototypeOfEveryKindInAFixedOrder)
{
    const MainWindow window(m_settings);

    const std::vector<DisplayPluginInterface*>& prototypes = window.displayPrototypes();
    ASSERT_EQ(prototypes.size(), expectedPrototypes.size());
    for (std::size_t index = 0; index < prototypes.size(); ++index) {
        const PrototypeRow& row = expectedPrototypes[index];
        const DisplayPluginInterface& prototype = *prototypes[index];
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(prototype.name(), row.name);
        EXPECT_EQ(prototype.layoutKind(), row.layoutKind);
        EXPECT_EQ(prototype.isUnique(), row.unique);
        EXPECT_EQ(prototype.displayNumber(), row.number);
        EXPECT_EQ(prototype.displayWidget(), nullptr) << "a prototype is never shown";
    }
}

TEST_F(DisplayRegistrationTest, OffersTheDisplaysThatOpenOnTheirOwnByNumber)
{
    const MainWindow window(m_settings);

    EXPECT_EQ(window.remoteDisplayNames(), expectedRemoteNames);
}

TEST_F(DisplayRegistrationTest, OffersTheNamesInTheCurrentLanguage)
{
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const MainWindow window(m_settings);
    QCoreApplication::removeTranslator(&translator);

    QStringList marked;
    for (const QString& name : expectedRemoteNames)
        marked.append(QStringLiteral("[%1]").arg(name));
    EXPECT_EQ(window.remoteDisplayNames(), marked);
}

} // namespace
