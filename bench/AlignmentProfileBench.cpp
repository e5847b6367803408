// Matching a reference trace's invocation profile onto the functions of a
// compared trace, as a follower does before it asks its server for the
// matching time.
//
//   AlignmentProfileBench [benchmark options]
//
// The argument is the number of functions (10,000 by default runs). The
// cases: the same program (every name equal), a tenth of the names changed
// (renamed or rebuilt functions), and names that three or more functions
// share, which the profile carries with their " (id)" suffix.

#include "query/AlignmentProfile.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace {

// Names of library-like length, all distinct.
QByteArray functionName(std::int32_t i)
{
    return QByteArrayLiteral("solver::detail::kernel_") + QByteArray::number(i * 7919 % 100003) + "_step";
}

alignment::States followerStates(std::int32_t count, std::int32_t changedEvery, bool shared)
{
    alignment::States states;
    states.reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
        ContextData::State state;
        state.nameBytes = shared ? QByteArrayLiteral("MPI_Wait") + QByteArray::number(i / 3) : functionName(i);
        if (changedEvery > 0 && i % changedEvery == 0)
            state.nameBytes += "_v2";
        state.name = QString::fromUtf8(state.nameBytes);
        states.insert(i, state);
    }
    return states;
}

alignment::Profile referenceProfile(std::int32_t count, bool shared)
{
    alignment::Profile profile;
    for (std::int32_t i = 0; i < count; ++i) {
        const QString name
            = shared ? QStringLiteral("MPI_Wait%1 (%2)").arg(i / 3).arg(i) : QString::fromUtf8(functionName(i));
        profile.insert(name, static_cast<double>(i % 17 + 1));
    }
    return profile;
}

void run(benchmark::State& state, std::int32_t changedEvery, bool shared)
{
    const auto count = static_cast<std::int32_t>(state.range(0));
    const alignment::States states = followerStates(count, changedEvery, shared);
    const alignment::Profile profile = referenceProfile(count, shared);
    std::size_t matched = 0;
    for (auto _ : state) {
        const alignment::Invocations invocations = alignment::invocationsOfProfile(profile, states);
        matched = invocations.size();
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = static_cast<double>(matched);
}

void SameProgram(benchmark::State& state)
{
    run(state, 0, false);
}

void TenthRenamed(benchmark::State& state)
{
    run(state, 10, false);
}

void SharedNames(benchmark::State& state)
{
    run(state, 0, true);
}

BENCHMARK(SameProgram)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(TenthRenamed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SharedNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
