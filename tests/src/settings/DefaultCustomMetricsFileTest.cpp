// The custom metrics every user starts with, read from the compiled-in file
// itself and compared with a table written out here.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One source box: its type and setting numbers, counter name and the
// function pattern or I/O paradigm where it has one.
struct Source {
    int metricType;
    int metricSetting;
    const char* metric = "";
    const char* functions = nullptr;
    const char* paradigm = nullptr;
};

struct DefaultMetric {
    const char* name;
    const char* unit;
    Source first;
    // Two sources joined by this operation (with scalar "0").
    std::optional<Source> second;
    int operation = -1;
};

// In file order. Type numbers: 0 Trace Counter, 1 Function is Active, 3
// Function Duration, 6 Message Number, 7 Message Volume, 8 Message Data Rate,
// 9 Message Transfer Time, 10 I/O Simultaneous Operations, 11 I/O
// Transaction Size, 12 I/O Bandwidth, 13 Function Count, 14 Function Hits.
// Settings: 1 Increments per Second, 3 Inclusive, 10 Number of Calls, 13
// Number of Hits. Operations: 2 Multiply, 3 Divide.
const DefaultMetric defaults[] = {
    { "Instructions per Cycle", "IPC", { 0, 1, "PAPI_TOT_INS" }, Source { 0, 1, "PAPI_TOT_CYC" }, 3 },
    { "FLOPS in User Defined Function", "FLOPS", { 0, 1, "PAPI_FP_OPS" }, Source { 1, 3, "", "*" }, 2 },
    { "I/O Bandwidth (ISO C)", "bytes per second", { 12, 0, "", nullptr, "ISO C I/O" } },
    { "I/O Volume in Transit (ISO C)", "number of bytes", { 11, 0, "", nullptr, "ISO C I/O" } },
    { "Message Data Rate", "bytes per second", { 8, 0 } },
    { "Message Transfer Times", "seconds", { 9, 0 } },
    { "Message Volume in Transit", "number of bytes", { 7, 0 } },
    { "MPI Latencies", "seconds", { 3, 3, "", "MPI_*" } },
    { "Number of Hits", "number of hits", { 14, 13, "", "*" } },
    { "Number of Invocations", "number of invocations", { 13, 10, "", "*" } },
    { "Simultaneous I/O Operations (ISO C)", "number of ops", { 10, 0, "", nullptr, "ISO C I/O" } },
    { "Simultaneous Messages", "number of messages", { 6, 0 } },
    { "Time Spent in MPI_Wait", "seconds", { 3, 3, "", "MPI_Wait*" } },
};

QByteArray fileText()
{
    QFile file(QStringLiteral(":/settings/defaultCustomMetrics.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonArray position(int x, int y)
{
    return QJsonArray { x, y };
}

QJsonObject sourceNode(int id, QJsonArray at, const Source& source)
{
    QJsonObject data { { "metricType", source.metricType }, { "metricSetting", source.metricSetting },
        { "metric", source.metric } };
    if (source.functions)
        data.insert("functions", source.functions);
    if (source.paradigm)
        data.insert("paradigm", source.paradigm);
    return QJsonObject { { "id", id }, { "type", 2 }, { "position", at }, { "data", data } };
}

// The graph a row describes, laid out as the editor places default boxes.
QJsonObject expectedGraph(const DefaultMetric& row)
{
    if (!row.second) {
        return QJsonObject {
            { "0",
                QJsonObject { { "id", 1 }, { "type", 0 }, { "position", position(330, 60) }, { "input_0", 2 },
                    { "data", QJsonObject() } } },
            { "1", sourceNode(2, position(20, 20), row.first) },
        };
    }
    return QJsonObject {
        { "0",
            QJsonObject { { "id", 1 }, { "type", 0 }, { "position", position(550, 170) }, { "input_0", 4 },
                { "data", QJsonObject() } } },
        { "1", sourceNode(2, position(20, 20), row.first) },
        { "2", sourceNode(3, position(20, 300), *row.second) },
        { "3",
            QJsonObject { { "id", 4 }, { "type", 1 }, { "position", position(330, 140) }, { "input_0", 2 },
                { "input_1", 3 }, { "data", QJsonObject { { "operation", row.operation }, { "scalar", "0" } } } } },
    };
}

TEST(DefaultCustomMetricsFile, HoldsTheMarkerAndTheThirteenMetrics)
{
    const QByteArray text = fileText();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();

    // The marker is a number, not a metric.
    EXPECT_TRUE(root.value("<!--CUSTOM_METRIC_DEFAULTS--!>").isDouble());
    EXPECT_EQ(root.value("<!--CUSTOM_METRIC_DEFAULTS--!>").toInt(), 3);
    EXPECT_EQ(root.size(), static_cast<qsizetype>(std::size(defaults)) + 1);

    for (const DefaultMetric& row : defaults) {
        SCOPED_TRACE(row.name);
        const QJsonObject metric = root.value(row.name).toObject();
        EXPECT_EQ(metric.value("active"), QJsonValue(true));
        EXPECT_EQ(metric.value("unit").toString(), row.unit);
        EXPECT_EQ(metric.value("metric").toObject(), expectedGraph(row));
        EXPECT_EQ(metric.size(), 3);
    }
}

// The parsed object forgets the order; the text keeps it: the marker, then
// the metrics in the order of the table, each with "active", "metric" and
// "unit" in that order.
TEST(DefaultCustomMetricsFile, KeepsItsEntriesInOrder)
{
    const QByteArray text = fileText();
    qsizetype previous = text.indexOf("\"<!--CUSTOM_METRIC_DEFAULTS--!>\"");
    ASSERT_GE(previous, 0);
    for (const DefaultMetric& row : defaults) {
        SCOPED_TRACE(row.name);
        const qsizetype at = text.indexOf(QByteArray("\"") + row.name + "\": {");
        ASSERT_GT(at, previous);
        const qsizetype active = text.indexOf("\"active\"", at);
        const qsizetype graph = text.indexOf("\"metric\": {", at);
        const qsizetype unit = text.indexOf("\"unit\"", at);
        EXPECT_LT(active, graph);
        EXPECT_LT(graph, unit);
        previous = unit;
    }
}

} // namespace
