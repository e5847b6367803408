// The "Set Event Mode" menu and the caption switch that pops it up: where
// the menu hangs, its entries, the switch's icon for the effective mode,
// its visibility, the order of callback and update, and theme switches.

#include "display/shared/ClickableEventModeIcon.h"
#include "display/shared/EventModeActions.h"

#include "src/shared/trace/TraceTestSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <set>

namespace {

using Mode = GeneralSettings::EventMode;

// A trace whose open reply names the feature numbers (1 events, 2 samples).
std::shared_ptr<TraceDb> openWithFeatures(
    tracetest::TraceWorld& world, QUndoStack* stack, const std::set<std::int32_t>& features)
{
    auto trace = std::make_shared<TraceDb>(world.application, std::vector<DisplaySettingsProvider*> {}, stack);
    OpenTraceData open;
    open.success = true;
    open.traceFeatures = features;
    TraceSession::Receiver receiver(trace->impl());
    receiver.receive(std::move(open));
    tracetest::TraceWorld::deliver(*trace, tracetest::cannedContext(1e-6, 0.0, 1000.0));
    return trace;
}

QStringList visibleTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (action->isVisible())
            texts.push_back(action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

QAction* entry(const QMenu* menu, int mode)
{
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == mode)
            return action;
    }
    return nullptr;
}

int checkedMode(const QMenu* menu)
{
    const auto* group = menu->findChild<QActionGroup*>();
    const QAction* checked = group ? group->checkedAction() : nullptr;
    return checked ? checked->data().toInt() : -1;
}

void setDarkPalette(QWidget& widget, bool dark)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, dark ? QColor(20, 20, 20) : QColor(250, 250, 250));
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
    widget.setPalette(palette);
}

} // namespace

TEST(EventModeMenuTest, HangsIntoItsParentByTheParentsKind)
{
    const auto setMode = [](Mode) {};
    const auto current = [] { return Mode::Both; };
    QMenu parentMenu;
    QMenu* sub = addEventModeActions(&parentMenu, current, nullptr, {}, setMode);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(parentMenu.actions().size(), 1);
    EXPECT_EQ(parentMenu.actions().front()->menu(), sub);
    EXPECT_EQ(sub->title(), QStringLiteral("Set Event Mode"));

    QToolButton toolButton;
    EXPECT_EQ(toolButton.menu(), addEventModeActions(&toolButton, current, nullptr, {}, setMode));
    QPushButton pushButton;
    EXPECT_EQ(pushButton.menu(), addEventModeActions(&pushButton, current, nullptr, {}, setMode));
    QWidget plain;
    QMenu* owned = addEventModeActions(&plain, current, nullptr, {}, setMode);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->parent(), &plain);

    EXPECT_EQ(addEventModeActions(nullptr, current, nullptr, {}, setMode), nullptr);
    EXPECT_EQ(addEventModeActions(&parentMenu, current, nullptr, {}, {}), nullptr);
    EXPECT_EQ(parentMenu.actions().size(), 1);
}

TEST(EventModeMenuTest, EntriesSeparatorIconsAndTheGlobalEntry)
{
    for (const bool offerGlobal : { true, false }) {
        QWidget owner;
        QMenu* menu = addEventModeActions(
            &owner, [] { return Mode::Samples; }, nullptr, {}, [](Mode) {}, offerGlobal);
        ASSERT_NE(menu, nullptr);
        const QStringList expected = offerGlobal ? QStringList { "Apply Global Mode", "|", "Events", "Samples", "Both" }
                                                 : QStringList { "|", "Events", "Samples", "Both" };
        EXPECT_EQ(visibleTexts(menu), expected) << offerGlobal;
        EXPECT_EQ(checkedMode(menu), Mode::Samples);
        EXPECT_TRUE(entry(menu, Mode::ApplyGlobal)->icon().isNull());
        for (const Mode mode : { Mode::Events, Mode::Samples, Mode::Both })
            EXPECT_FALSE(entry(menu, mode)->icon().isNull()) << mode;
    }
}

TEST(EventModeMenuTest, ATraceWithOneKindOffersNoChoice)
{
    tracetest::TraceWorld world;
    QUndoStack stack;
    for (const auto& [features, kind] : { std::pair { std::set<std::int32_t> { 1 }, 1 }, { { 2 }, 2 } }) {
        auto trace = openWithFeatures(world, &stack, features);
        QWidget owner;
        EXPECT_EQ(addEventModeActions(
                      &owner, [] { return Mode::Both; }, &trace->impl()->openReply(), {}, [](Mode) {}),
            nullptr);
        EXPECT_TRUE(owner.findChildren<QMenu*>().isEmpty());

        ClickableEventModeIcon button(&owner, trace.get(), [](Mode) {});
        button.setEventMode(Mode::Both);
        button.setVisible(true);
        EXPECT_FALSE(button.isVisibleTo(&owner));
        EXPECT_EQ(button.menu(), nullptr);
        EXPECT_EQ(button.icon().cacheKey(), ClickableEventModeIcon::switchIcon(kind, false).cacheKey()) << kind;
    }
}

class EventModeSwitchTest : public ::testing::Test {
protected:
    tracetest::TraceWorld world;
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace = openWithFeatures(world, &stack, { 1, 2 });
    QWidget owner;
    std::vector<std::pair<Mode, std::optional<Mode>>> chosen;
    ClickableEventModeIcon button { &owner, trace.get(), [this](Mode mode) {
                                       // What the button shows while the display hears of the choice.
                                       chosen.emplace_back(mode, button.eventMode());
                                   } };
};

TEST_F(EventModeSwitchTest, HiddenWithoutMenuUntilAModeIsSet)
{
    EXPECT_EQ(button.toolTip(), QStringLiteral("Set Event Mode"));
    EXPECT_EQ(button.popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(button.autoRaise());
    button.setVisible(true);
    EXPECT_FALSE(button.isVisibleTo(&owner));
    EXPECT_TRUE(button.icon().isNull());

    button.setEventMode(Mode::Events);
    ASSERT_NE(button.menu(), nullptr);
    EXPECT_TRUE(button.isVisibleTo(&owner));
    EXPECT_EQ(visibleTexts(button.menu()).front(), QStringLiteral("Apply Global Mode"));

    // No mode drops the menu; the button keeps what it showed.
    QPointer<QMenu> first = button.menu();
    button.setEventMode(std::nullopt);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(button.menu(), nullptr);
    button.hide();
    button.show();
    EXPECT_FALSE(button.isVisibleTo(&owner));
    button.setEventMode(Mode::Samples);
    ASSERT_NE(button.menu(), nullptr);
    EXPECT_EQ(checkedMode(button.menu()), Mode::Samples);
}

TEST_F(EventModeSwitchTest, TheIconIsThatOfTheEffectiveMode)
{
    trace->impl()->effectiveSettings().general().setEventMode(Mode::Samples);
    struct Row {
        Mode own;
        int shown;
    };
    for (const Row row : { Row { Mode::ApplyGlobal, 2 }, { Mode::Events, 1 }, { Mode::Both, 3 } }) {
        button.setEventMode(row.own);
        EXPECT_EQ(checkedMode(button.menu()), row.own);
        EXPECT_EQ(button.icon().cacheKey(), ClickableEventModeIcon::switchIcon(row.shown, false).cacheKey()) << row.own;
    }
    EXPECT_TRUE(ClickableEventModeIcon::switchIcon(0, false).isNull());
    EXPECT_TRUE(ClickableEventModeIcon::switchIcon(4, true).isNull());
    EXPECT_NE(ClickableEventModeIcon::switchIcon(1, true).cacheKey(),
        ClickableEventModeIcon::switchIcon(1, false).cacheKey());
}

TEST_F(EventModeSwitchTest, AThemeSwitchSwapsTheIconWithoutACall)
{
    setDarkPalette(owner, false);
    button.setEventMode(Mode::Events);
    EXPECT_EQ(button.icon().cacheKey(), ClickableEventModeIcon::switchIcon(1, false).cacheKey());
    setDarkPalette(owner, true);
    EXPECT_EQ(button.icon().cacheKey(), ClickableEventModeIcon::switchIcon(1, true).cacheKey());
    setDarkPalette(owner, false);
    EXPECT_EQ(button.icon().cacheKey(), ClickableEventModeIcon::switchIcon(1, false).cacheKey());
}

TEST_F(EventModeSwitchTest, AChoiceReachesTheDisplayFirstAndIsUndoable)
{
    button.setEventMode(Mode::Events);
    entry(button.menu(), Mode::Samples)->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].first, Mode::Samples);
    EXPECT_EQ(chosen[0].second, std::optional<Mode>(Mode::Events));
    EXPECT_EQ(button.eventMode(), std::optional<Mode>(Mode::Samples));
    EXPECT_EQ(checkedMode(button.menu()), Mode::Samples);
    EXPECT_EQ(button.icon().cacheKey(), ClickableEventModeIcon::switchIcon(2, false).cacheKey());
    ASSERT_EQ(stack.count(), 1);

    stack.undo();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].first, Mode::Events);
    EXPECT_EQ(checkedMode(button.menu()), Mode::Events);
}
