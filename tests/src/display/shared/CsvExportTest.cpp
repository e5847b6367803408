// CSV export: the cells it writes, the header block that describes the
// trace, and the files it writes or refuses to write.

#include "display/shared/CsvExport.h"
#include "display/shared/CsvWriter.h"

#include "ExportTestSupport.h"
#include "src/display/shared/DisplayTestSupport.h"
#include "src/shared/trace/TraceTestSupport.h"
#include "support/QtTextPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using exporttest::ScriptedPrompts;

QString contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CsvWriterTest, CellsAreQuotedAndFormulasDefused)
{
    const struct {
        QString text;
        QString cell;
    } cases[] = {
        { "plain", R"c("plain")c" },
        { "", R"c("")c" },
        { "say \"hi\"", R"c("say ""hi""")c" },
        { "a;b\nc", "\"a;b\nc\"" },
        { "=SUM(A1:A9)", R"c("'=SUM(A1:A9)")c" },
        { "+1+2", R"c("'+1+2")c" },
        { "-2+3", R"c("'-2+3")c" },
        { "@cmd", R"c("'@cmd")c" },
        { "\t=1", "\"'\t=1\"" },
        { "=\"x\"", R"c("'=""x""")c" },
        { "a=b", R"c("a=b")c" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvWriter::textCell(c.text), c.cell) << c.text.toStdString();
}

TEST(CsvWriterTest, TableOfTextsAndNumbers)
{
    CsvWriter writer;
    writer.addText("Function").addText("Time").addText("Count").endRow();
    writer.addText("=cmd|' /C calc'!A0").addNumber(-2.5).addInteger(-3).endRow();
    writer.addText("main").addNumber(1e-12).addFixed(1234.6).endRow();
    EXPECT_EQ(writer.text(),
        "\"Function\";\"Time\";\"Count\"\n"
        "\"'=cmd|' /C calc'!A0\";\"-2.5\";\"-3\"\n"
        "\"main\";\"1e-12\";\"1235\"\n");
}

class CsvExportTest : public ::testing::Test {
protected:
    QString path(const QString& name) const
    {
        return QString::fromStdString((dir.path() / name.toStdString()).string());
    }
    void choose(const QString& name) { prompts.choice = ExportPrompts::FileChoice { path(name), {} }; }

    tracetest::TraceWorld world;
    testsupport::TempDir dir;
    ScriptedPrompts prompts;
    QString table = CsvWriter().addText("Name").addText("Value").endRow().addText("@evil").addNumber(7).endRow().text();
};

TEST_F(CsvExportTest, WithoutTraceOnlyTheTypeLineAndTheTable)
{
    QWidget plain;
    choose("plain.csv");
    exportCsvFile(nullptr, table, &plain, {}, {}, &prompts);
    EXPECT_EQ(contentsOf(path("plain.csv")), "\"Type\";\"\"\n\n" + table);
    EXPECT_EQ(prompts.title, "Export CSV");
    EXPECT_EQ(prompts.filters, (QStringList { "CSV File (*.csv)", "All files (*)" }));
    EXPECT_EQ(prompts.acceptMode, QFileDialog::AcceptSave);

    choose("quoted.csv");
    exportCsvFile(nullptr, table, &plain, {}, "Top \"10\"", &prompts);
    EXPECT_EQ(contentsOf(path("quoted.csv")), "\"Type\";\"Top \"\"10\"\"\"\n\n" + table);
}

TEST_F(CsvExportTest, HeaderDescribesTraceSelectionAndWindow)
{
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 100.0, 2500.0, 4));
    // The zoom is shown from the trace's start; the header gives clock ticks.
    trace->impl()->setZoom(200.0, 1200.4);
    QWidget plain;
    CsvProcessSelection selection { "=HYPERLINK(\"x\")", CompressedSet<int>::fromValues({ 0, 2 }), true };
    choose("full.csv");
    exportCsvFile(trace.get(), table, &plain, selection, "Function Summary", &prompts);
    // Compared line by line, for readable failures.
    EXPECT_EQ(contentsOf(path("full.csv")).split('\n'),
        QString("\"Location\";\"\"\n"
                "\"Number of All Processes\";\"4\"\n"
                "\"Process Filter\";\"'=HYPERLINK(\"\"x\"\")\"\n"
                "\"Number of Selected Processes\";\"2\"\n"
                "\"ClkPeriod/sec\";\"1e-06\"\n"
                "\"StartTime[Clk]\";\"300\"\n"
                "\"StopTime[Clk]\";\"1300\"\n"
                "\"Type\";\"Function Summary\"\n"
            + QString("\n") + table)
            .split('\n'));
    // A selection that is not applied leaves its lines out.
    selection.applied = false;
    EXPECT_FALSE(csvHeader(trace.get(), selection, "T").contains("Process Filter"));
    EXPECT_FALSE(csvHeader(trace.get(), selection, "T").contains("Selected"));
    EXPECT_EQ(world.application.lastFileOpenDirectory(), QString::fromStdString(dir.path().string()));
}

TEST_F(CsvExportTest, TitleAndFileNameComeFromTheDisplay)
{
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));
    QDir().mkpath(path("last"));
    world.application.addLastFileOpenDirectory(path("last"));
    displaytest::RecordingDisplay display("Function Summary / All");
    // Cancelled: nothing written, nothing asked afterwards.
    exportCsvFile(trace.get(), table, display.widget(), {}, {}, &prompts);
    ASSERT_EQ(prompts.proposedFiles.size(), 1);
    EXPECT_EQ(prompts.proposedFiles.front(), path("last") + "/Function_Summary__All_.csv");
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(world.application.lastFileOpenDirectory(), path("last"));

    choose("display.csv");
    exportCsvFile(trace.get(), table, display.widget(), {}, {}, &prompts);
    EXPECT_TRUE(contentsOf(path("display.csv")).contains("\"Type\";\"Function Summary / All\"\n\n"));
}

TEST_F(CsvExportTest, UnwritableFileIsReportedAndNothingIsWritten)
{
    QWidget plain;
    choose("missing/dir/out.csv");
    exportCsvFile(nullptr, table, &plain, {}, "T", &prompts);
    EXPECT_EQ(prompts.errors, QStringList { "Export CSV: Cannot write csv file." });
    EXPECT_FALSE(QFile::exists(path("missing/dir/out.csv")));
}

} // namespace
