// The list of colour scales: captions, reuse of hidden scales, height
// limits and the context-menu entries for the scale under the pointer.

#include "display/shared/ColorScalesWidget.h"
#include "display/shared/ColorScale.h"
#include "display/shared/ColorScaleOptionDialog.h"
#include "settings/ColorScaleSettings.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ColorScalesWidgetTest : public ::testing::Test {
protected:
    ColorScalesWidgetTest()
    {
        list.resize(300, 200);
        list.show();
    }
    QList<ColorScaleEntry> entries(std::initializer_list<int> which)
    {
        QList<ColorScaleEntry> result;
        for (const int i : which)
            result.append({ names[i], units[i], &settings[i] });
        return result;
    }
    QList<QAction*> menuFor(QMenu& menu, const QPoint& globalPos)
    {
        list.addColorScaleOptions(&menu, globalPos);
        return menu.actions();
    }

    const QString names[3] { "Time", "Visits", "Bytes" };
    const QString units[3] { "s", "", "B" };
    ColorScaleSettings settings[3];
    ColorScalesWidget list;
};

TEST_F(ColorScalesWidgetTest, CaptionsNameTheMetricAndItsUnit)
{
    list.setColorScales(entries({ 0, 1 }));
    EXPECT_EQ(list.colorScale("Time")->title(), "Time in s");
    EXPECT_EQ(list.colorScale("Visits")->title(), "Visits");
}

TEST_F(ColorScalesWidgetTest, RemovedScalesAreHiddenAndReused)
{
    list.setColorScales(entries({ 0, 1, 2 }));
    const QPointer<ColorScale> visits = list.colorScale("Visits");
    list.setColorScales(entries({ 0, 2 }));
    ASSERT_TRUE(visits);
    EXPECT_TRUE(visits->isHidden());
    list.setColorScales(entries({ 1 }));
    EXPECT_EQ(list.colorScale("Visits"), visits.data());
    EXPECT_FALSE(visits->isHidden());
    EXPECT_TRUE(list.colorScale("Time")->isHidden());

    // Entries whose settings are gone are left out.
    QList<ColorScaleEntry> dead { { "Gone", "", nullptr } };
    list.setColorScales(dead);
    EXPECT_EQ(list.colorScale("Gone"), nullptr);
}

TEST_F(ColorScalesWidgetTest, HeightShowsTheTallestAndAtMostAllScales)
{
    list.setColorScales(entries({ 0, 1, 2 }));
    const int one = 2 * (list.colorScale("Time")->barThickness() + 2);
    EXPECT_EQ(list.minimumHeight(), one + 2 * list.frameWidth());
    EXPECT_EQ(list.maximumHeight(), 3 * one + 2 * list.frameWidth());
}

TEST_F(ColorScalesWidgetTest, MenuAwayFromTheScalesOffersDisabledEntries)
{
    list.setColorScales(entries({ 0, 1 }));
    QMenu menu;
    const QList<QAction*> actions = menuFor(menu, list.mapToGlobal(QPoint(-50, -50)));
    ASSERT_EQ(actions.size(), 2);
    for (QAction* action : actions) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        EXPECT_EQ(action->toolTip(), "Open the context menu on a color scale to change its settings.");
    }
}

TEST_F(ColorScalesWidgetTest, MenuOnAScaleEditsItsSettings)
{
    list.setColorScales(entries({ 0 }));
    QMenu menu;
    const QList<QAction*> actions = menuFor(menu, list.mapToGlobal(QPoint(-50, -50)));
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Color Scale...");
    EXPECT_EQ(actions[1]->text(), "Show Value Distribution");
    ASSERT_TRUE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[1]->isChecked());
    actions[1]->trigger();
    EXPECT_TRUE(settings[0].rowValue(ColorScaleSettings::ShowHistogram).toBool());

    actions[0]->trigger();
    auto* dialog = list.findChild<ColorScaleOptionDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Color Scale Options");
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    settings[0].setRowValue(ColorScaleSettings::UseCustomRange, true);
    // OK writes the editor's state, made before the change above.
    dialog->accept();
    EXPECT_FALSE(settings[0].rowValue(ColorScaleSettings::UseCustomRange).toBool());
}

} // namespace
