// The trace settings container: categories and open displays, their
// instance ids, saving behaviours and change tracking.

#include "TraceSettingsFixture.h"

#include "support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tracesettingstest;

class TraceSettingsContainerTest : public ::testing::Test {
protected:
    TraceSettingsWorld m_world;
    std::unique_ptr<TraceSettings> m_settings = m_world.make();
};

TEST_F(TraceSettingsContainerTest, RegisteringADisplayTwiceChangesNothing)
{
    QSignalSpy changed(m_settings.get(), &TraceSettings::settingChanged);
    m_settings->registerDisplay(&m_world.timeline);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m_settings->layout().isModified());

    m_settings->layout().setModified(false);
    changed.clear();
    m_settings->registerDisplay(&m_world.timeline);
    m_settings->registerDisplay(nullptr);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(m_settings->layout().isModified());
    EXPECT_EQ(m_settings->displays(), QList<DisplaySettingsProvider*> { &m_world.timeline });

    m_world.timeline.settings()->rows.setValue(3);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TraceSettingsContainerTest, InstanceIdsAreKeptOrMadeFromTheAddress)
{
    m_world.zoom.settings()->setInstanceId(QStringLiteral("given"));
    m_settings->registerDisplay(&m_world.zoom);
    EXPECT_EQ(m_world.zoom.settings()->instanceId(), QStringLiteral("given"));

    m_settings->registerDisplay(&m_world.timeline);
    const QString id = m_world.timeline.settings()->instanceId();
    const QString base = QString::number(reinterpret_cast<quintptr>(&m_world.timeline));
    ASSERT_TRUE(id.startsWith(base));
    const QString digits = id.mid(base.size());
    ASSERT_EQ(digits.size(), 4);
    EXPECT_GE(digits.toInt(), 1000);
    EXPECT_LE(digits.toInt(), 9999);
}

TEST_F(TraceSettingsContainerTest, DestroyedDisplaySettingsUnregisterThemselves)
{
    m_settings->registerDisplay(&m_world.timeline);
    m_settings->registerDisplay(&m_world.zoom);
    m_settings->layout().setModified(false);

    m_world.timeline.close();
    EXPECT_EQ(m_settings->displays(), QList<DisplaySettingsProvider*> { &m_world.zoom });
    EXPECT_TRUE(m_settings->layout().isModified());

    m_settings->unregisterDisplay(m_world.zoom.settings());
    EXPECT_TRUE(m_settings->displays().isEmpty());
    // No longer connected: a change reaches the container no more.
    QSignalSpy changed(m_settings.get(), &TraceSettings::settingChanged);
    m_world.zoom.settings()->rows.setValue(5);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(TraceSettingsContainerTest, SaveBehaviorsDefaultToKeepUntilAdded)
{
    EXPECT_EQ(m_settings->saveBehavior(&m_settings->general()), TraceSettings::Keep);
    m_settings->addSettings(&m_settings->general());
    EXPECT_EQ(m_settings->saveBehavior(&m_settings->general()), TraceSettings::Save);

    // A behaviour recorded before stays.
    m_settings->setSaveBehavior(m_settings->counters().storageName(), TraceSettings::Keep);
    m_settings->addSettings(&m_settings->counters());
    EXPECT_EQ(m_settings->saveBehavior(&m_settings->counters()), TraceSettings::Keep);

    EXPECT_EQ(m_settings->saveBehavior(m_world.zoom.settings()), TraceSettings::Keep);
    m_settings->registerDisplay(&m_world.zoom);
    EXPECT_EQ(m_settings->saveBehavior(m_world.zoom.settings()), TraceSettings::Save);

    const QList<BaseSettings*> tracked { &m_settings->general(), &m_settings->counters(), m_world.zoom.settings() };
    EXPECT_EQ(m_settings->saveBehaviors(), tracked);
    const QList<BaseSettings*> available { &m_settings->general(), &m_settings->counters(), m_world.timeline.settings(),
        m_world.zoom.settings() };
    EXPECT_EQ(m_settings->availableSettings(), available);

    const auto defaults = TraceSettings::defaultSaveBehaviors();
    EXPECT_EQ(defaults.keys(), (QList<int> { BaseSettings::Display, BaseSettings::Appearance, BaseSettings::Filters }));
    EXPECT_EQ(defaults.value(BaseSettings::Appearance).title, QStringLiteral("Appearance"));
}

TEST_F(TraceSettingsContainerTest, OnlySavedCategoriesCountAsUnsaved)
{
    m_settings->setSaveBehavior(m_settings->counters().storageName(), TraceSettings::Keep);
    m_settings->addSettings(&m_settings->counters());
    m_settings->addSettings(&m_settings->general());
    m_settings->counters().setModified(true);
    EXPECT_FALSE(m_settings->hasUnsavedChanges());
    m_settings->general().setModified(true);
    EXPECT_TRUE(m_settings->hasUnsavedChanges());
}

TEST_F(TraceSettingsContainerTest, ClearModifiedSignalsEveryMemberOnceAndItselfOnce)
{
    m_settings->addSettings(&m_settings->general());
    m_settings->addSettings(&m_settings->layout());
    m_settings->registerDisplay(&m_world.timeline);
    m_world.timeline.settings()->rows.setValue(7);
    ASSERT_TRUE(m_settings->hasUnsavedChanges());

    QSignalSpy general(&m_settings->general(), &BaseSettings::change);
    QSignalSpy layout(&m_settings->layout(), &BaseSettings::change);
    QSignalSpy display(m_world.timeline.settings(), &BaseSettings::change);
    QSignalSpy changed(m_settings.get(), &TraceSettings::settingChanged);
    m_settings->clearModified();
    EXPECT_EQ(general.count(), 1);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(display.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(m_settings->hasUnsavedChanges());
}

TEST_F(TraceSettingsContainerTest, DisplaysLeftRegisteredAreLoggedAtDestruction)
{
    m_settings->registerDisplay(&m_world.timeline);
    m_settings->registerDisplay(&m_world.zoom);
    testsupport::MessageLog log({ QtDebugMsg });
    m_settings.reset();
    const QStringList expected { QStringLiteral("  not unregistered displays ["),
        QStringLiteral("     \"Sample Timeline\""), QStringLiteral("     \"Sample Zoom\""), QStringLiteral("  ]") };
    EXPECT_EQ(log.lines(), expected);
    // The displays outlive the container without calling into it.
    m_world.timeline.close();
}

} // namespace
