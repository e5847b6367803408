#include "settings/MessageAppearanceSettings.h"

#include "support/SettingsCategoryChecks.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using WrongTyped = testsupport::WrongTypedRow<MessageAppearanceSettings>;

const QPen black = QPen(QBrush(QColor(0, 0, 0, 255)), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
const QPen red = QPen(QBrush(Qt::red), 2.0);
const QPen green = QPen(QBrush(Qt::green), 3.0, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
const QPen blue = QPen(QBrush(QColor(0, 0, 255, 128)), 0.5, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin);

QPen customDashed()
{
    QPen pen(QBrush(QColor(10, 20, 30, 40)), 1.75, Qt::CustomDashLine, Qt::RoundCap, Qt::SvgMiterJoin);
    pen.setDashPattern({ 4.0, 2.0, 1.0, 2.0 });
    pen.setDashOffset(1.5);
    return pen;
}

TEST(MessageAppearanceSettings, FreshCategoryDrawsEveryMessageBlack)
{
    MessageAppearanceSettings settings;
    EXPECT_EQ(settings.title(), "Messages");
    EXPECT_EQ(settings.storageName(), "MessageAppearance");
    EXPECT_EQ(settings.category(), BaseSettings::Appearance);
    EXPECT_FALSE(settings.isModified());
    for (const QPen& pen : { settings.messagePen(), settings.messageBurstLinePen(), settings.messageBurstCirclePen() })
        EXPECT_EQ(pen, black);

    const QVariantHash expected {
        { "defaultState", black },
        { "messageBurstLinePen", black },
        { "messageBurstCirclePen", black },
        { "useCommunicatorSetting", false },
        { "communicators", QVariantHash() },
        { "messages", QVariantList() },
    };
    EXPECT_EQ(settings.saveState(), expected);
    EXPECT_EQ(settings.defaultState(), expected);
    EXPECT_EQ(settings.messagePenFor(7, "MPI_COMM_WORLD"), black);
}

// Each row: the switch, a message's tag and communicator, and the pen it is
// drawn with and the colour of its burst.
TEST(MessageAppearanceSettings, PenOfAMessageFollowsTheSwitch)
{
    struct Row {
        bool useCommunicator;
        int tag;
        const char* communicator;
        QPen pen;
        QColor burst;
    };
    const QPen burstCircle(QBrush(Qt::yellow), 1.0);
    const std::vector<Row> rows {
        { false, 17, "world", red, Qt::red }, // in both, the first range wins
        { false, 10, "world", red, Qt::red }, { false, 20, "world", red, Qt::red },
        { false, 25, "world", green, Qt::green }, { false, 30, "world", green, Qt::green },
        { false, 31, "world", black, Qt::yellow }, { false, 9, "world", black, Qt::yellow },
        { false, 5, "world", blue, blue.color() }, { false, 4, "world", black, Qt::yellow },
        { false, 6, "world", black, Qt::yellow },
        { false, 45, "world", black, Qt::yellow }, // [50, 40] contains nothing
        { true, 17, "world", customDashed(), customDashed().color() },
        { true, 17, "other", black, Qt::black }, // no fall-back to the tag ranges
    };
    MessageAppearanceSettings settings;
    settings.setTagRangePen({ 15, 30 }, green);
    settings.setTagRangePen({ 10, 20 }, red);
    settings.setTagRangePen({ 5, 5 }, blue);
    settings.setTagRangePen({ 50, 40 }, red);
    settings.setCommunicatorPen("world", customDashed());
    settings.setMessageBurstCirclePen(burstCircle);
    for (const Row& row : rows) {
        settings.setUseCommunicatorSetting(row.useCommunicator);
        EXPECT_EQ(settings.messagePenFor(row.tag, row.communicator), row.pen)
            << row.useCommunicator << " " << row.tag << " " << row.communicator;
        EXPECT_EQ(settings.messageBurstColorFor(row.tag, row.communicator), row.burst)
            << row.useCommunicator << " " << row.tag << " " << row.communicator;
    }
}

TEST(MessageAppearanceSettings, TagRangesAreLookedUpExactlyAndKeptInOrder)
{
    MessageAppearanceSettings settings;
    settings.setTagRangePen({ 10, 25 }, red);
    settings.setTagRangePen({ 3, 9 }, green);
    settings.setTagRangePen({ 10, 12 }, blue);
    EXPECT_EQ(settings.tagRangePen({ 10, 20 }), black);
    EXPECT_EQ(settings.tagRangePen({ 10, 25 }), red);
    EXPECT_EQ(settings.tagRanges(), (QList<MessageTagRange> { { 3, 9 }, { 10, 12 }, { 10, 25 } }));

    settings.setTagRangePen({ 10, 25 }, green);
    EXPECT_EQ(settings.tagRangePen({ 10, 25 }), green);
    EXPECT_EQ(settings.tagRanges().size(), 3);

    EXPECT_FALSE(settings.retainTagRanges({ { 10, 25 }, { 3, 9 }, { 10, 12 }, { 1, 1 } }));
    EXPECT_EQ(settings.tagRanges().size(), 3);
    EXPECT_TRUE(settings.retainTagRanges({ { 10, 12 } }));
    EXPECT_EQ(settings.tagRanges(), (QList<MessageTagRange> { { 10, 12 } }));
    EXPECT_TRUE(settings.retainTagRanges({}));
    EXPECT_TRUE(settings.tagRanges().isEmpty());
    EXPECT_FALSE(settings.retainTagRanges({}));
}

// Saved in one trace, the pens apply by communicator name and tag in
// another: through the state alone and through the settings file.
TEST(MessageAppearanceSettings, SavedStateRoundTrips)
{
    MessageAppearanceSettings edited;
    edited.setCommunicatorPen("MPI_COMM_WORLD", customDashed());
    edited.setCommunicatorPen("row comm", blue);
    edited.setTagRangePen({ 10, 20 }, red);
    edited.setTagRangePen({ -5, 3 }, customDashed());
    edited.setTagRangePen({ 9, 2 }, green);
    edited.setMessageBurstLinePen(green);
    edited.setMessageBurstCirclePen(blue);
    edited.setUseCommunicatorSetting(true);
    edited.restoreState({ { "defaultState", red } });

    for (const testsupport::SavedState& row : testsupport::savedStates(edited)) {
        MessageAppearanceSettings restored;
        QSignalSpy changes(&restored, &BaseSettings::change);
        QSignalSpy communicators(&restored, &MessageAppearanceSettings::communicatorSettingChanged);
        QSignalSpy batches(&restored, &MessageAppearanceSettings::settingChanged);
        restored.restoreState(row.state);

        EXPECT_EQ(restored.communicatorPens(), edited.communicatorPens()) << row.via;
        EXPECT_EQ(restored.tagRangePens(), edited.tagRangePens()) << row.via;
        EXPECT_EQ(restored.messagePen(), red) << row.via;
        EXPECT_EQ(restored.messageBurstLinePen(), green) << row.via;
        EXPECT_EQ(restored.messageBurstCirclePen(), blue) << row.via;
        EXPECT_TRUE(restored.useCommunicatorSetting()) << row.via;
        EXPECT_EQ(restored.messagePenFor(0, "MPI_COMM_WORLD"), customDashed()) << row.via;
        EXPECT_EQ(restored.saveState(), edited.saveState()) << row.via;
        EXPECT_EQ(changes.count() + communicators.count() + batches.count(), 0) << row.via;
        EXPECT_FALSE(restored.isModified()) << row.via;
    }

    // The list is written in range order.
    const QVariantList messages = edited.saveState().value("messages").toList();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].toHash().value("startID"), -5);
    EXPECT_EQ(messages[1].toHash().value("startID"), 9);
    EXPECT_EQ(messages[2].toHash().value("startID"), 10);
}

TEST(MessageAppearanceSettings, RestoreAddsToTheTablesAndSkipsIncompleteEntries)
{
    MessageAppearanceSettings settings;
    settings.setCommunicatorPen("kept", green);
    settings.setTagRangePen({ 1, 2 }, green);

    settings.restoreState({
        { "communicators",
            QVariantHash {
                { "world", QVariantHash { { "communicatorPen", red } } },
                { "no pen", QVariantHash { { "pen", red } } },
            } },
        { "messages",
            QVariantList {
                QVariantHash { { "startID", 3 }, { "endID", 4 }, { "messagePen", red } },
                QVariantHash { { "startID", 5 }, { "endID", 6 } },
                QVariantHash { { "startID", 7 }, { "messagePen", red } },
            } },
    });
    EXPECT_EQ(settings.communicatorPens(), (QHash<QString, QPen> { { "kept", green }, { "world", red } }));
    EXPECT_EQ(settings.tagRanges(), (QList<MessageTagRange> { { 1, 2 }, { 3, 4 } }));

    // Only the default pen changes.
    const QVariantHash before = settings.saveState();
    settings.restoreState({ { "defaultState", blue } });
    QVariantHash expected = before;
    expected.insert("defaultState", blue);
    EXPECT_EQ(settings.saveState(), expected);

    settings.clear();
    EXPECT_TRUE(settings.communicatorPens().isEmpty());
    EXPECT_TRUE(settings.tagRanges().isEmpty());
    EXPECT_EQ(settings.messagePen(), blue);
}

// Each row: a stored value of the wrong type; it reads as what it would
// have been without it, with one message.
TEST(MessageAppearanceSettings, WrongTypedValuesKeepTheirDefaults)
{
    const std::vector<WrongTyped> rows {
        { "default pen as colour", { { "defaultState", QColor(Qt::red) } },
            [](const MessageAppearanceSettings& s) { return s.messagePen() == black; } },
        { "burst pen as number", { { "messageBurstCirclePen", 3 } },
            [](const MessageAppearanceSettings& s) { return s.messageBurstCirclePen() == black; } },
        { "communicators as list", { { "communicators", QVariantList { 1, 2 } } },
            [](const MessageAppearanceSettings& s) { return s.communicatorPens().isEmpty(); } },
        { "messages as hash", { { "messages", QVariantHash { { "startID", 1 } } } },
            [](const MessageAppearanceSettings& s) { return s.tagRanges().isEmpty(); } },
        { "communicator pen as text",
            { { "defaultState", red },
                { "communicators", QVariantHash { { "world", QVariantHash { { "communicatorPen", "thick" } } } } } },
            [](const MessageAppearanceSettings& s) { return s.communicatorPens().value("world") == red; } },
        { "range start as text",
            { { "messages",
                QVariantList { QVariantHash { { "startID", "low" }, { "endID", 4 }, { "messagePen", green } } } } },
            [](const MessageAppearanceSettings& s) {
                return s.tagRangePen({ 0, 4 }) == green;
            } },
        { "range element as number", { { "messages", QVariantList { 5 } } },
            [](const MessageAppearanceSettings& s) { return s.tagRanges().isEmpty(); } },
    };
    testsupport::expectWrongTypedValuesRead(rows);
}

TEST(MessageAppearanceSettings, OnlyTheCommunicatorPenAndTheBatchEmit)
{
    MessageAppearanceSettings settings;
    QSignalSpy changes(&settings, &BaseSettings::change);
    QSignalSpy communicators(&settings, &MessageAppearanceSettings::communicatorSettingChanged);
    QSignalSpy batches(&settings, &MessageAppearanceSettings::settingChanged);

    settings.setTagRangePen({ 1, 1 }, red);
    settings.retainTagRanges({});
    settings.setUseCommunicatorSetting(true);
    settings.setMessageBurstLinePen(red);
    EXPECT_EQ(communicators.count() + batches.count(), 0);

    settings.setCommunicatorPen("world", red);
    settings.setCommunicatorPen("world", red);
    ASSERT_EQ(communicators.count(), 2);
    EXPECT_EQ(communicators.at(1).at(0).toString(), "world");

    settings.emitSettingChanged();
    EXPECT_EQ(batches.count(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.isModified());
}

} // namespace
