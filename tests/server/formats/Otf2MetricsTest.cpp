// Metrics, profiling parameters and program begin of OTF2 archives: loaded
// by a boss and N workers in one process the way the server loads a trace,
// and read directly for the warnings of malformed archives.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "serialization/RecordRules.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/TdbState.h"

#include "server/formats/Otf2LoadTestSupport.h"
#include "server/formats/Otf2RealArchives.h"
#include "server/formats/Otf2StoreLines.h"
#include "server/formats/Otf2TreeLoad.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using otf2test::Base;
using otf2test::LocationType;
using otf2test::MetricMode;
using otf2test::MetricOccurrence;
using otf2test::MetricScope;
using otf2test::ParameterType;
using otf2test::RecorderKind;
using otf2test::ValueType;
using W = otf2test::Otf2ArchiveWriter;

// What one worker stored, one line per counter curve, call attribute and
// process or thread property, with store ids (the same on every worker).
struct StoreReport {
    std::vector<std::string> curves;
    std::vector<std::string> callAttributes;
    std::vector<std::string> properties;
    std::uint64_t samples = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.curves)(self.callAttributes)(self.properties)(self.samples);
    }
    ORVANE_ARRAY_HOOKS

    void append(StoreReport other)
    {
        curves.insert(curves.end(), other.curves.begin(), other.curves.end());
        callAttributes.insert(callAttributes.end(), other.callAttributes.begin(), other.callAttributes.end());
        properties.insert(properties.end(), other.properties.begin(), other.properties.end());
        samples += other.samples;
    }
    void sort()
    {
        for (auto* lines : { &curves, &callAttributes, &properties })
            std::sort(lines->begin(), lines->end());
    }
};

StoreReport report(Worker::Session& session)
{
    StoreReport result;
    const Worker::CounterStore& counters = session.traceFormat()->counterStore();
    result.samples = counters.sampleCount();
    result.curves = otf2storelines::counterCurves(counters);
    TdbState& states = session.stateDatabase();
    for (const std::int32_t location : session.locationTable().ids()) {
        const TdbState::SingleLocation* part = states.checkedLocationIndex(location);
        if (!part)
            continue;
        for (const auto& [event, list] : part->eventAttributes()) {
            for (const auto& [attribute, value] : list) {
                std::ostringstream line;
                line << "location " << location << " event " << event << " attribute " << attribute << " = " << value;
                result.callAttributes.push_back(line.str());
            }
        }
    }
    for (const std::int32_t location : session.locationTable().ids()) {
        const AttributeList* properties = session.locationProperties(location);
        if (!properties)
            continue;
        for (const auto& [attribute, value] : *properties) {
            std::ostringstream line;
            line << "location " << location << " attribute " << attribute << " = " << value;
            result.properties.push_back(line.str());
        }
    }
    for (const auto& record : session.ownedRecords().locationGroupProperties) {
        for (const auto& [attribute, value] : record.properties) {
            std::ostringstream line;
            line << "process " << record.locationGroup << " attribute " << attribute << " = " << value;
            result.properties.push_back(line.str());
        }
    }
    return result;
}

// Everything every worker stored, sorted, so that worker counts compare.
StoreReport loadInTree(std::uint32_t workers, const std::string& anchor,
    const Ctp::LoadEvents::ClientRequest& request = workertreetest::loadEverything())
{
    return otf2treeload::loadInTree(workers, anchor, &report, request);
}

bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// Four processes of two threads each (location 2k+t is thread t of process
// k) and one metric location in process 0 that records instances.
struct MetricArchive {
    W writer;
    std::uint64_t samples = 0;
    std::uint64_t parameterValues = 0;

    static constexpr std::uint64_t metricLocation = 100;

    MetricArchive()
    {
        W& w = writer;
        w.attribute({ .id = 0, .name = "ProcessId", .type = ValueType::Uint64 });
        w.attribute({ .id = 1, .name = "ThreadId", .type = ValueType::Uint64 });
        for (std::uint32_t k = 0; k < 4; ++k) {
            w.locationGroup({ .id = k, .name = "Process " + std::to_string(k) });
            for (std::uint64_t t = 0; t < 2; ++t)
                w.location({ .id = 2 * k + t, .name = "T" + std::to_string(t), .group = k });
        }
        w.location({ .id = metricLocation, .name = "counters", .type = LocationType::Metric, .group = 0 });
        w.region({ .id = 1, .name = "main" });
        w.region({ .id = 2, .name = "work" });
        // Members of every value kind and mode.
        w.metricMember(
            { .id = 0, .name = "instructions", .mode = MetricMode::AccumulatedStart, .valueType = ValueType::Uint64 });
        w.metricMember(
            { .id = 1, .name = "temperature", .mode = MetricMode::AbsolutePoint, .valueType = ValueType::Double });
        w.metricMember({ .id = 2,
            .name = "delta",
            .mode = MetricMode::RelativeLast,
            .valueType = ValueType::Int64,
            .base = Base::Decimal,
            .exponent = -3 });
        w.metricMember({ .id = 3,
            .name = "power",
            .mode = MetricMode::AbsoluteLast,
            .valueType = ValueType::Int64,
            .base = Base::Binary,
            .exponent = 1 });
        // Class 0 on every CPU thread; class 1 through instances.
        w.metricClass({ .id = 0,
            .members = { 0, 1, 2 },
            .occurrence = MetricOccurrence::SynchronousStrict,
            .recorderKind = RecorderKind::Cpu });
        w.metricClass({ .id = 1,
            .members = { 3 },
            .occurrence = MetricOccurrence::Asynchronous,
            .recorderKind = RecorderKind::Abstract });
        // Recorded by thread 0 of process 0 for thread 1 of process 3, and
        // by the metric location for process 2.
        w.metricInstance({ .id = 5, .metricClass = 1, .recorder = 0, .scope = MetricScope::Location, .scopeRef = 7 });
        w.metricInstance({ .id = 6,
            .metricClass = 1,
            .recorder = metricLocation,
            .scope = MetricScope::LocationGroup,
            .scopeRef = 2 });
        w.parameter({ .id = 0, .name = "size", .type = ParameterType::Int64 });
        w.parameter({ .id = 1, .name = "count", .type = ParameterType::Uint64 });
        w.parameter({ .id = 2, .name = "mode", .type = ParameterType::String });

        for (std::uint32_t k = 0; k < 4; ++k) {
            for (std::uint64_t t = 0; t < 2; ++t) {
                const std::uint64_t l = 2 * k + t;
                const std::uint64_t base = 10 + l;
                if (t == 0)
                    w.programBegin(l, base, "/bin/app", { "-n", std::to_string(k) },
                        { { 0, std::uint64_t { 4000 + k } }, { 1, std::uint64_t { l } } });
                w.enter(l, base + 1, 1);
                metric(l, base + 1, 0, { std::uint64_t { 100 * l }, 20.5 + k, std::int64_t { 1000 } });
                w.enter(l, base + 2, 2);
                w.parameterInt(l, base + 3, 0, -3 - std::int64_t(l));
                w.parameterUnsignedInt(l, base + 4, 1, ~std::uint64_t { 0 });
                w.parameterString(l, base + 5, 2, t == 0 ? "fast" : "slow");
                parameterValues += 3;
                metric(l, base + 6, 0, { std::uint64_t { 100 * l + 50 }, 21.5 + k, std::int64_t { 2500 } });
                w.leave(l, base + 7, 2);
                metric(l, base + 8, 0, { std::uint64_t { 100 * l + 70 }, 22.0, std::int64_t { -500 } });
                w.leave(l, base + 9, 1);
                if (t == 0)
                    w.programEnd(l, base + 10, 0);
            }
        }
        for (std::uint64_t i = 0; i < 3; ++i) {
            metric(0, 30 + i, 5, { std::int64_t(5 + i) });
            metric(metricLocation, 30 + i, 6, { std::int64_t(7 * i) });
        }
    }

    void metric(
        std::uint64_t location, std::uint64_t time, std::uint32_t metric, std::vector<otf2test::MetricValue> values)
    {
        samples += values.size();
        writer.metric(location, time, metric, std::move(values));
    }
};

TEST(Otf2MetricsTest, CounterStoresAreTheSameOnOneTwoAndFourWorkers)
{
    otf2loadtest::TempDir dir;
    MetricArchive archive;
    const std::string anchor = archive.writer.write(dir.path()).string();

    const StoreReport expected = loadInTree(1, anchor);
    EXPECT_EQ(expected.samples, archive.samples);
    ASSERT_FALSE(expected.curves.empty());
    for (const std::uint32_t workers : { 2u, 4u }) {
        const StoreReport stored = loadInTree(workers, anchor);
        EXPECT_EQ(stored.samples, archive.samples) << workers << " workers";
        EXPECT_EQ(stored.curves, expected.curves) << workers << " workers";
        EXPECT_EQ(stored.callAttributes, expected.callAttributes) << workers << " workers";
        EXPECT_EQ(stored.properties, expected.properties) << workers << " workers";
    }
    const auto& c = expected.curves;
    // 3 class members on 8 threads, the instance of a thread, the instance
    // of a process.
    EXPECT_EQ(c.size(), 3u * 8u + 2u) << testing::PrintToString(c);
    // Relative values add up, scaled by 10^-3: 1, 3.5, 3.
    EXPECT_TRUE(contains(c, "delta at 0: 1=1 6=3.5 8=3")) << testing::PrintToString(c);
    // An absolute point-in-time value is stored as it is.
    EXPECT_TRUE(contains(c, "temperature at 0: 1=20.5 6=21.5 8=22")) << testing::PrintToString(c);
    // A running total that holds from its sample on.
    EXPECT_TRUE(contains(c, "instructions at 2: 3=200 8=250 10=270")) << testing::PrintToString(c);
    // The instance of thread 1 of process 3 (location 7), recorded on thread
    // 0 of process 0; values held back to the previous sample, scaled by 2.
    EXPECT_TRUE(contains(c, "power at 7: 0=10 20=12 21=14 22=14")) << testing::PrintToString(c);
    // The instance of process 2, recorded by the metric location.
    // The instance of process 2, recorded by the metric location: stored at
    // the process's group id, past the location ids.
    EXPECT_FALSE(contains(c, "power at 4:")) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, ": 0=0 20=14 21=28 22=28")) << testing::PrintToString(c);

    // Every parameter value reached the open call: "work".
    EXPECT_EQ(expected.callAttributes.size(), archive.parameterValues)
        << testing::PrintToString(expected.callAttributes);
    EXPECT_TRUE(contains(expected.callAttributes, " = -3")) << testing::PrintToString(expected.callAttributes);
    EXPECT_TRUE(contains(expected.callAttributes, " = 1.84467e+19")) << testing::PrintToString(expected.callAttributes);
    // Executable, two arguments and the process id of each process; the
    // thread id of each thread that began the program.
    EXPECT_EQ(expected.properties.size(), 4u * 4u + 4u) << testing::PrintToString(expected.properties);
    EXPECT_TRUE(contains(expected.properties, " = 4003")) << testing::PrintToString(expected.properties);
    EXPECT_TRUE(contains(expected.properties, "location 6 attribute ")) << testing::PrintToString(expected.properties);
    EXPECT_FALSE(contains(expected.properties, "location 7 ")) << testing::PrintToString(expected.properties);
}

TEST(Otf2MetricsTest, EveryCounterFilteredOutStoresNone)
{
    otf2loadtest::TempDir dir;
    MetricArchive archive;
    const std::string anchor = archive.writer.write(dir.path()).string();
    for (const std::uint32_t workers : { 1u, 2u }) {
        Ctp::LoadEvents::ClientRequest request = workertreetest::loadEverything();
        request.counterFilter = CompressedSet<int>::fromValues({ 0, 1, 2, 3, 4 });
        const StoreReport stored = loadInTree(workers, anchor, request);
        EXPECT_EQ(stored.samples, 0u);
        EXPECT_TRUE(stored.curves.empty()) << testing::PrintToString(stored.curves);
        // Parameters do not depend on the counters.
        EXPECT_EQ(stored.callAttributes.size(), archive.parameterValues);

        request.counterFilter = CompressedSet<int>::fromValues({ 1 });
        const StoreReport some = loadInTree(workers, anchor, request);
        EXPECT_EQ(some.samples, archive.samples - 3u * 3u * 8u / 3u);
        EXPECT_FALSE(contains(some.curves, "temperature")) << testing::PrintToString(some.curves);
    }
}

// One malformed archive: what it adds, the warning it gives and the
// samples stored all the same.
struct MalformedCase {
    std::string name;
    std::function<void(W&)> events;
    std::int32_t warningType = 0;
    std::string warning;
    std::uint64_t samples = 0;
};

void PrintTo(const MalformedCase& row, std::ostream* out)
{
    *out << row.name;
}

class Otf2MalformedMetricsTest : public testing::TestWithParam<MalformedCase> { };

// Two threads of one process, a member of each kind, a class whose second
// member is undefined, and an instance of an undefined class.
W malformedBase()
{
    W w;
    w.allowUndefinedReferences();
    w.locationGroup({ .id = 0, .name = "P" });
    w.location({ .id = 0, .name = "T0", .group = 0 });
    w.location({ .id = 1, .name = "T1", .group = 0 });
    w.location({ .id = 2, .name = "GPU", .type = LocationType::AcceleratorStream, .group = 0 });
    w.region({ .id = 1, .name = "main" });
    w.metricMember({ .id = 0, .name = "a", .valueType = ValueType::Uint64 });
    w.metricMember({ .id = 1, .name = "b", .valueType = ValueType::Double });
    w.metricClass({ .id = 0, .members = { 0, 1 }, .recorderKind = RecorderKind::Cpu });
    w.metricClass({ .id = 1,
        .members = { 0, 9, 1 },
        .occurrence = MetricOccurrence::Asynchronous,
        .recorderKind = RecorderKind::Abstract });
    w.metricClass({ .id = 2,
        .members = { 1 },
        .occurrence = MetricOccurrence::Asynchronous,
        .recorderKind = RecorderKind::Abstract });
    w.metricInstance({ .id = 5, .metricClass = 2, .recorder = 1, .scope = MetricScope::Location, .scopeRef = 0 });
    w.parameter({ .id = 0, .name = "n", .type = ParameterType::Int64 });
    w.parameter({ .id = 1, .name = "s", .type = ParameterType::String });
    w.enter(0, 1, 1);
    return w;
}

TEST_P(Otf2MalformedMetricsTest, WarnsAndKeepsReading)
{
    const MalformedCase& row = GetParam();
    otf2loadtest::TempDir dir;
    W w = malformedBase();
    row.events(w);
    const fs::path anchor = w.write(dir.path());

    auto worker = otf2loadtest::loadDefinitions(anchor);
    ASSERT_NO_THROW(worker->format->readEvents());
    EXPECT_TRUE(otf2loadtest::hasWarning(worker->format->warnings(), row.warningType, row.warning))
        << "no warning " << row.warningType << " \"" << row.warning << "\"";
    worker->format->buildCounterStore();
    EXPECT_EQ(worker->format->counterStore().sampleCount(), row.samples);
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf2MalformedMetricsTest,
    testing::Values(MalformedCase { "UndefinedMetric", [](W& w) { w.metric(0, 2, 9, { std::uint64_t { 1 } }); }, 7,
                        "Invalid metric #9 (scoped 0) ", 0 },
        MalformedCase { "InstanceOfUndefinedKind",
            [](W& w) {
                w.metricInstance(
                    { .id = 6, .metricClass = 7, .recorder = 0, .scope = MetricScope::Location, .scopeRef = 1 });
                w.metric(0, 2, 6, { std::uint64_t { 1 } });
            },
            7, "Invalid metric #6 (scoped 0) ", 0 },
        MalformedCase { "UndefinedMember",
            [](W& w) {
                w.metric(0, 2, 1, { std::uint64_t { 1 }, std::uint64_t { 2 }, 3.0 });
            },
            6, "Ignoring undefined metric member at index 1 in metric class/instance #1", 2 },
        MalformedCase { "MemberOfUnknownValueKind",
            [](W& w) {
                w.metricMember({ .id = 4, .name = "narrow", .valueType = ValueType::Uint32 });
                w.metricClass({ .id = 3, .members = { 4, 0 }, .recorderKind = RecorderKind::Cpu });
                w.metric(0, 2, 3, { std::uint64_t { 1 }, std::uint64_t { 2 } });
            },
            6, "Ignoring undefined metric member at index 0 in metric class/instance #3", 1 },
        MalformedCase {
            "MemberCount", [](W& w) { w.metric(0, 2, 0, { std::uint64_t { 1 } }); }, 7, "Invalid member size #0", 0 },
        MalformedCase { "WrongRecorder", [](W& w) { w.metric(0, 2, 5, { 1.0 }); }, 7,
            "Got metric instance #5 event from the wrong recorder #1", 0 },
        MalformedCase { "NotInAssignment",
            [](W& w) {
                w.metric(2, 2, 0, { std::uint64_t { 1 }, 1.0 });
            },
            7, "Metric event for location #2 not in metric class #0 assignment's", 0 },
        MalformedCase { "GoodRecordsStillCount",
            [](W& w) {
                w.metric(0, 2, 9, { std::uint64_t { 1 } });
                w.metric(0, 3, 0, { std::uint64_t { 1 }, 2.0 });
                w.metric(1, 4, 5, { 4.0 });
            },
            7, "Invalid metric #9", 3 },
        MalformedCase { "UndefinedParameter", [](W& w) { w.parameterInt(0, 2, 4294967295u, 1); }, 7,
            "ParameterInt: Parameter #-1 undefined", 0 },
        MalformedCase { "ParameterTypeMismatch", [](W& w) { w.parameterUnsignedInt(0, 2, 0, 1); }, 7,
            "ParameterUnsignedInt: Type mismatch for parameter #0", 0 },
        MalformedCase { "StringParameterAsInteger", [](W& w) { w.parameterInt(0, 2, 1, 1); }, 7,
            "Type mismatch for parameter #1", 0 },
        MalformedCase { "ProgramBeginOnGpu", [](W& w) { w.programBegin(2, 2, "app"); }, 7,
            "ProgramBegin event on non-CPU location #2", 0 }));

TEST(Otf2MetricsTest, RealArchiveLoadsItsMetricSamples)
{
    const std::filesystem::path anchor = testsupport::realOtf2Archive("ping-pong-otf2-papi");
    if (anchor.empty())
        return;
    const auto printed = otf2realarchives::otf2PrintEvents(anchor);
    if (!printed || printed->count("METRIC") == 0) {
        testsupport::missingRealData("otf2-print gave no metric records");
        return;
    }

    const StoreReport one = loadInTree(1, anchor.string());
    EXPECT_EQ(one.samples, printed->metricValues);
    // Three PAPI members per record.
    EXPECT_EQ(printed->metricValues, printed->count("METRIC") * 3u);
    const StoreReport four = loadInTree(4, anchor.string());
    EXPECT_EQ(four.samples, one.samples);
    EXPECT_EQ(four.curves, one.curves);
    // The process id of each process from its ProgramBegin.
    EXPECT_EQ(four.properties, one.properties);
    EXPECT_FALSE(one.properties.empty());
}

} // namespace
