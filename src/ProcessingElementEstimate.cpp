#include "ProcessingElementEstimate.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace processingElements {

double contribution(double singleMs, double parallelMs, std::uint32_t threads)
{
    if (parallelMs <= 0.0)
        return 1.0;
    const double ratio = singleMs / (parallelMs / threads);
    if (ratio < 1.0)
        return 1.0;
    return std::min(ratio, static_cast<double>(threads));
}

std::uint32_t nearestPowerOfTwo(double estimate)
{
    const double lower = std::exp2(std::floor(std::log2(estimate)));
    const double upper = std::exp2(std::ceil(std::log2(estimate)));
    return static_cast<std::uint32_t>(upper - estimate <= estimate - lower ? upper : lower);
}

} // namespace processingElements

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t unitIncrements = std::uint64_t { 1 } << 20;
constexpr auto calibrationTime = std::chrono::microseconds(125'000);

// One work unit: increments of a thread's own counter, each a sequentially
// consistent read-modify-write, to load the memory system.
void runUnits(std::uint64_t units)
{
    for (std::uint64_t unit = 0; unit < units; ++unit) {
        std::atomic<std::uint64_t> counter { 0 };
        while (counter.fetch_add(1, std::memory_order_seq_cst) + 1 < unitIncrements) { }
    }
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Shared by the threads of one parallel run. The last thread to start
// measures; the others keep their cores busy until it has finished.
struct ParallelRun {
    std::mutex mutex;
    std::uint32_t started = 0;
    std::uint32_t finished = 0;
    std::uint32_t threads = 0;
    std::uint64_t units = 0;
    Clock::time_point begin;
    Clock::time_point end;

    void threadBody()
    {
        std::uint32_t rank = 0;
        {
            std::lock_guard lock(mutex);
            rank = started++;
        }
        if (rank + 1 == threads) {
            const auto from = Clock::now();
            runUnits(units);
            const auto to = Clock::now();
            std::lock_guard lock(mutex);
            begin = from;
            end = to;
        } else {
            bool done = false;
            while (!done) {
                runUnits(units);
                std::lock_guard lock(mutex);
                done = finished != 0;
            }
        }
        std::lock_guard lock(mutex);
        ++finished;
    }
};

double measure(std::uint32_t threads)
{
    std::uint64_t units = 0;
    const auto calibrationStart = Clock::now();
    do {
        runUnits(1);
        ++units;
    } while (Clock::now() - calibrationStart < calibrationTime);

    const auto singleStart = Clock::now();
    runUnits(units);
    const double singleMs = milliseconds(Clock::now() - singleStart);

    ParallelRun run;
    run.threads = threads;
    run.units = units;
    {
        std::vector<std::thread> pool;
        pool.reserve(threads);
        for (std::uint32_t index = 0; index < threads; ++index)
            pool.emplace_back([&run] { run.threadBody(); });
        for (std::thread& thread : pool)
            thread.join();
    }
    return processingElements::contribution(singleMs, milliseconds(run.end - run.begin), threads);
}

} // namespace

std::uint32_t estimateProcessingElements(std::uint32_t maxThreads, bool verbose)
{
    if (verbose)
        std::cout << "Estimating the number of processing elements (overwrite with -n option)" << std::flush;
    std::uint32_t result = 1;
    for (std::uint32_t threads = 2; maxThreads >= 2; threads *= 2) {
        const double estimate = (measure(threads) + measure(threads)) * 0.5;
        const std::uint32_t rounded = processingElements::nearestPowerOfTwo(estimate);
        result = std::max(result, rounded);
        if (verbose)
            std::cout << '.' << std::flush;
        if (rounded < threads || std::uint64_t { threads } * 2 > maxThreads)
            break;
    }
    if (verbose)
        std::cout << std::endl;
    return result;
}
