#pragma once

// The real traces made by real tools, below $ORVANE_TESTDATA (CTest points it
// at shared/testdata beside the checkout). Where they are missing a test
// skips, with the reason, except under CI: a CI run must never pass without
// reading them, so there the test fails instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

// Whether CI is set to a value that means yes: anything but empty, "0" and
// "false".
inline bool runsOnCi()
{
    const char* value = std::getenv("CI");
    if (!value)
        return false;
    const std::string_view ci(value);
    return !ci.empty() && ci != "0" && ci != "false";
}

// Ends a test that cannot have what it needs to read a real trace: a failure
// under CI, else a skip. The caller returns right after it.
inline void missingRealData(const std::string& why)
{
    if (runsOnCi()) {
        GTEST_FAIL() << why << "; CI is set, and a CI run must read the real traces";
    } else {
        GTEST_SKIP() << why;
    }
}

// The path of relative (a file or a folder) below the test data folder, e.g.
// "real/ping-pong-otf2/traces.otf2". Empty when it is not there: the test has
// then been failed or skipped (see missingRealData) and should return.
inline std::filesystem::path realTrace(std::string_view relative)
{
    const char* root = std::getenv("ORVANE_TESTDATA");
    if (!root || !*root) {
        missingRealData("ORVANE_TESTDATA is not set (ctest sets it to the shared/testdata folder beside the checkout)");
        return {};
    }
    std::filesystem::path path = std::filesystem::path(root) / relative;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        missingRealData(path.string() + " is missing");
        return {};
    }
    return path;
}

// The anchor file of a real OTF2 archive of the test data, by its folder
// name ("ping-pong-otf2"); empty as for realTrace.
inline std::filesystem::path realOtf2Archive(std::string_view name)
{
    return realTrace("real/" + std::string(name) + "/traces.otf2");
}

} // namespace testsupport
