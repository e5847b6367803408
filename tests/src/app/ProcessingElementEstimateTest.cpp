#include "ProcessingElementEstimate.h"

#include <gtest/gtest.h>

namespace {

struct ContributionCase {
    double singleMs;
    double parallelMs;
    std::uint32_t threads;
    double expected;
};

class EstimateContribution : public ::testing::TestWithParam<ContributionCase> { };

TEST_P(EstimateContribution, IsTheSpeedUpBetweenOneAndTheThreadCount)
{
    const ContributionCase& row = GetParam();
    EXPECT_DOUBLE_EQ(processingElements::contribution(row.singleMs, row.parallelMs, row.threads), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Measurements, EstimateContribution,
    ::testing::Values(
        // Two threads as fast as one each: full speed-up.
        ContributionCase { 200, 200, 2, 2 },
        // Two threads slowing each other to half speed: no gain.
        ContributionCase { 200, 400, 2, 1 },
        // Worse than one thread still counts as one.
        ContributionCase { 200, 1000, 4, 1 }, ContributionCase { 200, 300, 4, 200.0 / 75.0 },
        // Never more than the threads, even with a noisy single run.
        ContributionCase { 500, 200, 2, 2 }, ContributionCase { 200, 0, 8, 1 }, ContributionCase { 200, -1, 8, 1 }));

TEST(EstimateRounding, TakesTheNearestPowerOfTwoAndTheUpperOneOnATie)
{
    const std::vector<std::pair<double, std::uint32_t>> cases {
        { 1.0, 1 },
        { 1.4, 1 },
        { 1.5, 2 },
        { 2.0, 2 },
        { 2.9, 2 },
        { 3.0, 4 },
        { 3.5, 4 },
        { 5.9, 4 },
        { 6.0, 8 },
    };
    for (const auto& [estimate, expected] : cases)
        EXPECT_EQ(processingElements::nearestPowerOfTwo(estimate), expected) << estimate;
}

TEST(EstimateProcessingElements, NeedsNoMeasurementBelowTwoThreads)
{
    EXPECT_EQ(estimateProcessingElements(0, false), 1u);
    EXPECT_EQ(estimateProcessingElements(1, false), 1u);
}

TEST(EstimateProcessingElements, StaysAPowerOfTwoWithinTheMaximum)
{
    const std::uint32_t estimate = estimateProcessingElements(2, false);
    EXPECT_TRUE(estimate == 1 || estimate == 2) << estimate;
}

} // namespace
