#include "LogMessageHandler.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct LogCase {
    const char* name;
    QtMsgType type;
    const char* text;
    // Null: dropped.
    const char* line;
};

class LogMessageFormat : public ::testing::TestWithParam<LogCase> { };

TEST_P(LogMessageFormat, KeepsWarningsAndWorseAndDropsThePngLibrary)
{
    const LogCase& row = GetParam();
    const std::optional<QByteArray> line = formatLogMessage(row.type, QString::fromUtf8(row.text));
    if (row.line) {
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, QByteArray(row.line));
    } else {
        EXPECT_FALSE(line.has_value()) << line->constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LogMessageFormat,
    ::testing::Values(LogCase { "warning", QtWarningMsg, "disk full", "[Warning] disk full\n" },
        LogCase { "critical", QtCriticalMsg, "no reply", "[Critical] no reply\n" },
        LogCase { "fatal", QtFatalMsg, "broken", "[Fatal] broken\n" },
        LogCase { "utf8", QtWarningMsg, "Größe ≠ 0", "[Warning] Größe ≠ 0\n" },
        LogCase { "debug", QtDebugMsg, "D-Bus: disabled", nullptr }, LogCase { "info", QtInfoMsg, "loaded", nullptr },
        LogCase { "pngLower", QtWarningMsg, "libpng warning: iCCP", nullptr },
        LogCase { "pngMixed", QtCriticalMsg, "from LibPNG: bad chunk", nullptr },
        LogCase { "pngUpper", QtFatalMsg, "LIBPNG error", nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogMessageHandlerDeath, FatalMessagesEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QMessageLogContext context;
    EXPECT_DEATH(logMessageHandler(QtFatalMsg, context, QStringLiteral("cannot go on")), "\\[Fatal\\] cannot go on");
    // Not printed, and still the end.
    EXPECT_DEATH(logMessageHandler(QtFatalMsg, context, QStringLiteral("LIBPNG gave up")), "^$");
}

} // namespace
