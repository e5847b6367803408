// Function colour schemas: default group colours, look-ups that create what
// is missing without marking anything, setters that signal only real
// changes, the stored form through saveState/restoreState and the settings
// file, older releases' single schema, wrong-typed values and tinted icons.

#include "settings/StateAppearanceSettings.h"

#include "query/context/ContextData.h"
#include "settings/NameColors.h"
#include "support/MessageLog.h"
#include "support/SettingsCategoryChecks.h"

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testsupport::MessageLog;

enum : std::int32_t { mpiSend = 1, mainFunction = 2, orphan = 3, compute = 4, undefined = 77 };

// A small trace: two groups, one function whose group the trace lacks.
ContextData makeContext(std::int32_t idOffset = 0)
{
    ContextData context;
    context.stateGroups.insert(10 + idOffset, { "MPI", {} });
    context.stateGroups.insert(11 + idOffset, { "Application", {} });
    const auto addState = [&](std::int32_t id, const char* name, std::int32_t group) {
        ContextData::State state;
        state.name = name;
        state.group = group;
        context.states.insert(id + idOffset, state);
    };
    addState(mpiSend, "MPI_Send", 10 + idOffset);
    addState(mainFunction, "main", 11 + idOffset);
    addState(orphan, "orphan", 99);
    addState(compute, "compute", 11 + idOffset);
    return context;
}

// Records the order of change() and statesChanged().
struct SignalOrder {
    explicit SignalOrder(StateAppearanceSettings& settings)
    {
        QObject::connect(&settings, &BaseSettings::change, [this] { seen.push_back("change"); });
        QObject::connect(
            &settings, &StateAppearanceSettings::statesChanged, [this] { seen.push_back("statesChanged"); });
    }
    std::vector<std::string> seen;
};

TEST(StateAppearanceSettings, DescribesItself)
{
    const StateAppearanceSettings settings;
    EXPECT_EQ(settings.title(), "Function Groups");
    EXPECT_EQ(settings.storageName(), "FunctionAppearance");
    EXPECT_EQ(settings.category(), 3);
    EXPECT_EQ(settings.currentSchema, "Default");
    const QVariantHash expected { { "schemas", QVariantHash() }, { "currentSchema", "Default" } };
    EXPECT_EQ(settings.saveState(), expected);
    EXPECT_EQ(settings.defaultState(), expected);
}

TEST(StateAppearanceSettings, DefaultGroupColours)
{
    struct Row {
        QString group;
        QColor expected;
    };
    const std::vector<Row> rows {
        { "MPI", QColor(255, 0, 0) },
        { "MPI Request Handling", QColor(255, 0, 0) },
        { "Application", QColor(25, 155, 0) },
        { "QX_API", QColor(0, 0, 255) },
        { "POSIX_IO_API", QColor(248, 240, 16) },
        { "NetCDF_API", QColor(255, 213, 0) },
        { "CUDA_KERNEL", QColor(0, 130, 180) },
        { "OMP_TARGET_SYNC", QColor(0, 205, 205) },
        { "shmem.h", QColor(255, 69, 0) },
        // Case-sensitive: anything else takes the name's stable colour.
        { "mpi", colorForName(u"mpi") },
        { "My Group", colorForName(u"My Group") },
        { "", colorForName(u"") },
    };
    for (const Row& row : rows)
        EXPECT_EQ(StateAppearanceSettings::defaultGroupColor(row.group), row.expected) << row.group.toStdString();
}

TEST(StateAppearanceSettings, LookUpsCreateEntriesWithoutMarking)
{
    const ContextData context = makeContext();
    StateAppearanceSettings settings;
    SignalOrder order(settings);

    EXPECT_EQ(settings.stateColor(context, mpiSend), QColor(255, 0, 0));
    EXPECT_EQ(settings.stateColor(context, undefined), QColor(128, 128, 128));
    // A function of an unknown group is looked up in the group without name.
    EXPECT_EQ(settings.stateColor(context, orphan), colorForName(u""));
    settings.groupIcon("Application");

    ASSERT_TRUE(settings.schemas.contains("Default"));
    EXPECT_EQ(settings.schemas["Default"].stateGroups.keys(), (QStringList { "", "Application", "MPI" }));
    EXPECT_FALSE(settings.schemas["Default"].stateGroups["MPI"].isUserGroup);
    EXPECT_FALSE(settings.isModified());
    EXPECT_TRUE(order.seen.empty());

    const QVariantHash saved = settings.saveState().value("schemas").toHash();
    const QVariantHash groups
        = saved.value("Default").toHash().value("saveState").toHash().value("stateGroups").toHash();
    EXPECT_TRUE(groups.contains("MPI"));

    StateGroup& reset = settings.defaultGroupColor("Other", "MPI");
    EXPECT_EQ(reset, (StateGroup { QColor(255, 0, 0), {}, true }));
    EXPECT_FALSE(settings.isModified());
    EXPECT_TRUE(order.seen.empty());
}

TEST(StateAppearanceSettings, SetStateColourSignalsOnlyChanges)
{
    const ContextData context = makeContext();
    StateAppearanceSettings settings;
    SignalOrder order(settings);

    settings.setStateColor(context, undefined, Qt::blue);
    EXPECT_TRUE(order.seen.empty());
    EXPECT_FALSE(settings.schemas.contains("Default"));

    settings.setStateColor(context, mainFunction, Qt::blue);
    settings.setStateColor(context, mainFunction, Qt::blue);
    EXPECT_EQ(order.seen, (std::vector<std::string> { "change", "statesChanged" }));
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(settings.stateColor(context, mainFunction), QColor(Qt::blue));
    EXPECT_EQ(settings.stateColor(context, compute), QColor(25, 155, 0));

    // The group's own colour still makes an entry, which the saved state
    // leaves out.
    settings.setStateColor(context, compute, QColor(25, 155, 0));
    EXPECT_EQ(order.seen.size(), 4U);
    EXPECT_TRUE(settings.schemas["Default"].stateGroups["Application"].states.contains("compute"));
    StateAppearanceSettings restored;
    restored.restoreState(settings.saveState());
    EXPECT_EQ(restored.schemas["Default"].stateGroups["Application"].states.keys(), QStringList { "main" });
}

TEST(StateAppearanceSettings, SetGroupColourComparesTheColourOnly)
{
    StateAppearanceSettings settings;
    SignalOrder order(settings);
    const StateGroup mpi = settings.groupEntry("Default", "MPI");

    StateGroup sameColour = mpi;
    sameColour.states.insert("MPI_Send", Qt::green);
    sameColour.isUserGroup = true;
    settings.setGroupColor("Default", "MPI", sameColour);
    EXPECT_EQ(settings.schemas["Default"].stateGroups["MPI"], mpi);
    EXPECT_TRUE(order.seen.empty());

    const StateGroup recoloured { Qt::black, { { "MPI_Recv", Qt::white } }, true };
    settings.setGroupColor("Default", "MPI", recoloured);
    EXPECT_EQ(settings.schemas["Default"].stateGroups["MPI"], recoloured);
    settings.setGroupColor("New", "Mine", recoloured);
    EXPECT_EQ(settings.schemas["New"].stateGroups["Mine"], recoloured);
    EXPECT_EQ(order.seen, (std::vector<std::string> { "change", "statesChanged", "change", "statesChanged" }));
}

TEST(StateAppearanceSettings, RemoveGroupMarksAnExistingSchema)
{
    StateAppearanceSettings settings;
    SignalOrder order(settings);
    settings.removeGroup("Default", "MPI");
    EXPECT_TRUE(order.seen.empty());
    EXPECT_FALSE(settings.schemas.contains("Default"));

    settings.groupEntry("Default", "MPI");
    settings.removeGroup("Default", "Missing");
    settings.removeGroup("Default", "MPI");
    EXPECT_TRUE(settings.schemas["Default"].stateGroups.isEmpty());
    EXPECT_TRUE(settings.isModified());
    EXPECT_EQ(order.seen, (std::vector<std::string> { "change", "change" }));
}

// Two schemas with user groups, function colours and a regrouping.
void fillSchemas(StateAppearanceSettings& settings, const ContextData& context)
{
    settings.setStateColor(context, mpiSend, QColor(1, 2, 3));
    settings.groupEntry("Default", "Application");
    settings.schema("Default").stateMapping["Application"].insert("compute", "Kernels");
    settings.setGroupColor("Default", "Kernels", { QColor(9, 9, 9, 200), {}, true });
    settings.setGroupColor("Print", "MPI", { Qt::black, { { "MPI_Send", Qt::white } }, false });
    settings.currentSchema = "Print";
}

TEST(StateAppearanceSettings, SavedStateRoundTrips)
{
    const ContextData context = makeContext();
    StateAppearanceSettings edited;
    fillSchemas(edited, context);

    const std::vector<std::pair<const char*, QVariantHash>> states {
        { "saveState", edited.saveState() },
        { "settings file", testsupport::throughSettingsFile(edited) },
    };
    for (const auto& [path, state] : states) {
        StateAppearanceSettings restored;
        restored.setStateColor(context, mainFunction, Qt::blue);
        SignalOrder order(restored);
        restored.restoreState(state);
        EXPECT_EQ(restored.schemas, edited.schemas) << path;
        EXPECT_EQ(restored.currentSchema, "Print") << path;
        EXPECT_EQ(restored.saveState(), edited.saveState()) << path;
        EXPECT_EQ(order.seen, (std::vector<std::string> { "statesChanged", "change" })) << path;
        EXPECT_FALSE(restored.isModified()) << path;
    }
}

// Stored by names, a schema colours another trace whose ids differ.
TEST(StateAppearanceSettings, ColoursCarryOverToAnotherTraceByName)
{
    StateAppearanceSettings first;
    fillSchemas(first, makeContext());
    first.currentSchema = "Default";

    const ContextData other = makeContext(100);
    StateAppearanceSettings second;
    second.restoreState(testsupport::throughSettingsFile(first));
    EXPECT_EQ(second.stateColor(other, mpiSend + 100), QColor(1, 2, 3));
    EXPECT_EQ(second.stateColor(other, mainFunction + 100), QColor(25, 155, 0));
    EXPECT_EQ(second.schemas["Default"].stateMapping["Application"]["compute"], "Kernels");
}

TEST(StateAppearanceSettings, RestoreAddsToTheSchemasAsTheyStand)
{
    struct Row {
        const char* what;
        QVariantHash state;
        QStringList schemas;
        QString current;
    };
    const QVariantHash groups { { "MPI",
        QVariantHash { { "saveState", QVariantHash { { "fillBrush", QColor(Qt::green) } } } } } };
    const QVariantHash schema { { "saveState", QVariantHash { { "stateGroups", groups } } } };
    const std::vector<Row> rows {
        { "schemas without a current schema keep its name", { { "schemas", QVariantHash { { "New", schema } } } },
            { "Default", "Kept", "New" }, "Kept" },
        { "older releases' groups become the schema Default",
            { { "stateGroups", groups }, { "currentSchema", "Other" } }, { "Default", "Kept" }, "Default" },
        { "groups at the top are ignored beside schemas",
            { { "schemas", QVariantHash { { "New", schema }, { "Skipped", QVariantHash() } } },
                { "stateGroups", groups } },
            { "Default", "Kept", "New" }, "Kept" },
        { "nothing known", { { "unknown", 1 } }, { "Default", "Kept" }, "Kept" },
    };
    for (const Row& row : rows) {
        StateAppearanceSettings settings;
        settings.groupEntry("Default", "Application");
        settings.groupEntry("Kept", "Application");
        settings.currentSchema = "Kept";
        settings.restoreState(row.state);
        EXPECT_EQ(settings.schemas.keys(), row.schemas) << row.what;
        EXPECT_EQ(settings.currentSchema, row.current) << row.what;
        const QString restored = row.schemas.contains("New") ? "New" : "Default";
        if (row.state.contains("stateGroups") || row.schemas.contains("New")) {
            EXPECT_EQ(settings.schemas[restored].stateGroups["MPI"].fillBrush, QColor(Qt::green)) << row.what;
        }
    }

    StateAppearanceSettings cleared;
    cleared.groupEntry("Default", "MPI");
    cleared.currentSchema = "Mine";
    cleared.clear();
    EXPECT_TRUE(cleared.schemas.isEmpty());
    EXPECT_EQ(cleared.currentSchema, "Mine");
}

// A value of the wrong type reads as its default after one message.
TEST(StateAppearanceSettings, WrongTypedValuesReadAsDefaults)
{
    const auto wrap = [](const QVariantHash& state) { return QVariantHash { { "saveState", state } }; };
    const auto oneGroup = [&](const QVariantHash& group) {
        return QVariantHash { { "schemas",
            QVariantHash { { "S", wrap({ { "stateGroups", QVariantHash { { "G", wrap(group) } } } }) } } } };
    };
    const QVariantList notAValue { 1, 2 };
    testsupport::expectWrongTypedValuesRead<StateAppearanceSettings>({
        { "schemas", { { "schemas", 5 } }, [](auto& s) { return s.schemas.isEmpty(); } },
        { "group colour", oneGroup({ { "fillBrush", notAValue }, { "isUserGroup", true } }),
            [](auto& s) {
                const StateGroup& group = s.schemas["S"].stateGroups["G"];
                return !group.fillBrush.isValid() && group.isUserGroup;
            } },
        { "user flag", oneGroup({ { "fillBrush", QColor(Qt::red) }, { "isUserGroup", notAValue } }),
            [](auto& s) {
                return s.schemas["S"].stateGroups["G"] == StateGroup { Qt::red, {}, false };
            } },
        { "function colour", oneGroup({ { "states", QVariantHash { { "f", wrap({ { "fillBrush", notAValue } }) } } } }),
            [](auto& s) {
                const auto& states = s.schemas["S"].stateGroups["G"].states;
                return states.keys() == QStringList { "f" } && !states["f"].isValid();
            } },
        { "function table", oneGroup({ { "states", 3 } }),
            [](auto& s) { return s.schemas["S"].stateGroups["G"].states.isEmpty(); } },
        { "regrouping",
            { { "schemas",
                QVariantHash { { "S",
                    wrap({ { "stateMapping", QVariantHash { { "G", QVariantHash { { "f", notAValue } } } } } }) } } } },
            [](auto& s) { return s.schemas["S"].stateMapping["G"]["f"].isEmpty(); } },
    });
}

TEST(StateAppearanceSettings, IconsAreTintedOncePerColour)
{
    const ContextData context = makeContext();
    StateAppearanceSettings settings;
    settings.setStateColor(context, compute, QColor(200, 100, 50));
    settings.setStateColor(context, mainFunction, QColor(200, 100, 50));

    const QIcon& first = settings.stateIcon(context, compute);
    const QIcon& second = settings.stateIcon(context, mainFunction);
    EXPECT_EQ(&first, &second);
    EXPECT_NE(&settings.stateIcon(context, mpiSend), &first);

    const QImage plain(":/icons/dialogs/function-icon.png");
    const QImage image = first.pixmap(plain.size()).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(15, 15));
    int tintedPixels = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb original = plain.pixel(x, y);
            const int alpha = qAlpha(original);
            const QRgb expected
                = alpha == 0 || alpha == 255 ? original : qRgb(alpha * 200 / 255, alpha * 100 / 255, alpha * 50 / 255);
            if (alpha == 0)
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
            else
                EXPECT_EQ(image.pixel(x, y), expected) << x << "," << y;
            tintedPixels += alpha > 0 && alpha < 255;
        }
    }
    EXPECT_GT(tintedPixels, 0);

    // Red for MPI: the red channel carries the plain image's alpha.
    const QImage plainGroup(":/icons/dialogs/function-group-icon.png");
    const QImage group = settings.groupIcon("MPI").pixmap(QSize(15, 15)).toImage();
    ASSERT_NE(qAlpha(plainGroup.pixel(7, 7)) % 255, 0);
    EXPECT_EQ(group.pixel(7, 7), qRgb(qAlpha(plainGroup.pixel(7, 7)), 0, 0));
    EXPECT_EQ(&settings.groupIcon("MPI"), &settings.groupIcon("LIBC"));
}

} // namespace
