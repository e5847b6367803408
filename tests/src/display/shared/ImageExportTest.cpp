// Image export: the file it proposes, the questions it asks and the files
// it writes, read back as PNG, SVG and PDF.

#include "display/shared/DisplayImageExport.h"
#include "display/shared/ExportFileNames.h"
#include "display/shared/ImageExportPainter.h"

#include "ExportTestSupport.h"
#include "src/display/shared/DisplayTestSupport.h"
#include "src/shared/trace/TraceTestSupport.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using exporttest::ScriptedPrompts;

QString filterOf(const QString& format)
{
    for (const auto& [text, name] : ImageExportPainter::formatFilters()) {
        if (name == format)
            return text;
    }
    return {};
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ImageExportTest : public ::testing::Test {
protected:
    QString path(const QString& name) const
    {
        return QString::fromStdString((dir.path() / name.toStdString()).string());
    }
    void choose(const QString& name, const QString& format)
    {
        prompts.choice = ExportPrompts::FileChoice { path(name), filterOf(format) };
    }

    tracetest::TraceWorld world;
    testsupport::TempDir dir;
    ScriptedPrompts prompts;
};

TEST(ImageExportNamesTest, FileNamePartsOfTitlesAndTraces)
{
    const struct {
        QString title, part;
    } titles[] = {
        { "Master Timeline", "Master_Timeline" },
        { "Function Summary / All", "Function_Summary__All" },
        { "a\\b c", "ab_c" },
        { "", "" },
    };
    for (const auto& c : titles)
        EXPECT_EQ(exportNamePart(c.title), c.part) << c.title.toStdString();
    const struct {
        QString file, part;
    } traces[] = {
        { "/data/run1/traces.otf2", "run1" },
        { "/data/run2/TRACE.otf", "run2" },
        { "/data/run1/app.v2.otf2", "app" },
        { "traces.otf2", "traces" },
        { "", "" },
    };
    for (const auto& c : traces)
        EXPECT_EQ(exportTracePart(c.file), c.part) << c.file.toStdString();
}

TEST_F(ImageExportTest, DialogProposesNameDirectoryAndType)
{
    world.application.addLastFileOpenDirectory(path("last"));
    const struct {
        QString stored;
        QString suggested;
        QString filter;
    } cases[] = {
        { "", "Master_Timeline_run1.png", "PNG" },
        { "SVG", "Master_Timeline_run1.svg", "SVG" },
        { "PDF", "Master_Timeline_run1.pdf", "PDF" },
        { "XYZ", "Master_Timeline_run1.png", "PNG" },
    };
    for (const auto& c : cases) {
        world.application.lastExportImageFileType = c.stored;
        ImageExportPainter exporter(1.0, 96, prompts);
        // Cancelled: nothing painted, nothing stored.
        QPainter* painter
            = exporter.setUp(&world.application, "/data/run1/traces.otf2", Qt::white, 40, 30, "Master_Timeline", {});
        EXPECT_FALSE(painter->isActive());
        EXPECT_EQ(exporter.suggestedPath(), path("last") + "/" + c.suggested);
        EXPECT_EQ(prompts.selectedFilter, filterOf(c.filter)) << c.stored.toStdString();
        EXPECT_EQ(world.application.lastExportImageFileType.value(), c.stored);
    }
    EXPECT_EQ(prompts.title, "Export Image");
    EXPECT_EQ(prompts.acceptMode, QFileDialog::AcceptSave);
    ASSERT_GE(prompts.filters.size(), 3);
    EXPECT_EQ(prompts.filters.mid(0, 3),
        (QStringList { "Portable Network Graphics (*.png)", "SVG file (*.svg)", "PDF file (*.pdf)" }));
    // Without settings nor trace: the name alone.
    ImageExportPainter bare(1.0, 96, prompts);
    bare.setUp(nullptr, {}, Qt::white, 40, 30, "Zoom", {});
    EXPECT_EQ(bare.suggestedPath(), "Zoom.png");
}

TEST_F(ImageExportTest, RasterAndVectorFilesHaveTheirSizes)
{
    const struct {
        QString format;
        double ratio;
    } cases[] = { { "PNG", 1.0 }, { "PNG", 2.0 }, { "SVG", 2.0 }, { "PDF", 2.0 }, { "JPG", 1.0 } };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("chart%1.%2").arg(c.ratio).arg(c.format.toLower());
        choose(name, c.format);
        {
            ImageExportPainter exporter(c.ratio, 96, prompts);
            QPainter* painter = exporter.setUp(&world.application, {}, Qt::white, 400, 300, "Chart", "a chart");
            ASSERT_TRUE(painter->isActive()) << name.toStdString();
            EXPECT_EQ(exporter.isVectorOutput(), c.format == "SVG" || c.format == "PDF");
            painter->fillRect(QRect(0, 0, 200, 150), Qt::red);
        }
        const QByteArray bytes = contentsOf(path(name));
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        if (c.format == "PNG" || c.format == "JPG") {
            QImage image;
            ASSERT_TRUE(image.loadFromData(bytes, c.format.toLatin1().constData())) << name.toStdString();
            EXPECT_EQ(image.size(), QSize(400, 300) * c.ratio) << name.toStdString();
            // Painted in logical units: the red quarter scales with the ratio.
            const QColor red = image.pixelColor(QPoint(190, 140) * c.ratio);
            EXPECT_GT(red.red(), 200);
            EXPECT_LT(red.green(), 60);
            EXPECT_GT(image.pixelColor(QPoint(300, 200) * c.ratio).green(), 200);
        } else if (c.format == "SVG") {
            EXPECT_TRUE(bytes.contains("viewBox=\"0 0 400 300\"")) << bytes.left(600).toStdString();
            // 400 pixels at 96 dpi are 105.83 mm.
            const QRegularExpression size(R"re(width="([0-9.]+)mm" height="([0-9.]+)mm")re");
            const auto match = size.match(QString::fromUtf8(bytes));
            ASSERT_TRUE(match.hasMatch());
            EXPECT_NEAR(match.captured(1).toDouble(), 400 * 25.4 / 96, 0.1);
            EXPECT_NEAR(match.captured(2).toDouble(), 300 * 25.4 / 96, 0.1);
            EXPECT_TRUE(bytes.contains("<title>Chart</title>"));
        } else {
            EXPECT_TRUE(bytes.startsWith("%PDF-"));
            // 400 x 300 pixels at 96 dpi: 300 x 225 points.
            const QRegularExpression box(R"re(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])re");
            const auto match = box.match(QString::fromLatin1(bytes));
            ASSERT_TRUE(match.hasMatch());
            EXPECT_NEAR(match.captured(1).toDouble(), 300, 0.5);
            EXPECT_NEAR(match.captured(2).toDouble(), 225, 0.5);
        }
    }
    EXPECT_EQ(world.application.lastExportImageFileType.value(), "JPG");
    EXPECT_EQ(world.application.lastFileOpenDirectory(), QString::fromStdString(dir.path().string()));
}

TEST_F(ImageExportTest, MissingExtensionIsAddedOnlyWhenWanted)
{
    // No: the name stays as typed.
    choose("chart", "SVG");
    prompts.addAnswer = false;
    {
        ImageExportPainter exporter(1.0, 96, prompts);
        ASSERT_TRUE(exporter.setUp(nullptr, {}, Qt::white, 40, 30, "Chart", {})->isActive());
    }
    EXPECT_EQ(prompts.extensionsAsked, QStringList { "svg" });
    EXPECT_TRUE(contentsOf(path("chart")).contains("<svg"));
    EXPECT_FALSE(QFile::exists(path("chart.svg")));

    // Yes: the extension is added.
    prompts.addAnswer = true;
    {
        ImageExportPainter exporter(1.0, 96, prompts);
        ASSERT_TRUE(exporter.setUp(nullptr, {}, Qt::white, 40, 30, "Chart", {})->isActive());
        EXPECT_EQ(exporter.fileName(), path("chart.svg"));
    }
    EXPECT_TRUE(contentsOf(path("chart.svg")).contains("<svg"));
    EXPECT_TRUE(prompts.replaceAsked.isEmpty());

    // Yes, but the extended name exists: replaced only when confirmed.
    {
        ImageExportPainter exporter(1.0, 96, prompts);
        EXPECT_FALSE(exporter.setUp(nullptr, {}, Qt::white, 80, 60, "Chart", {})->isActive());
    }
    EXPECT_EQ(prompts.replaceAsked, QStringList { path("chart.svg") });
    EXPECT_TRUE(contentsOf(path("chart.svg")).contains("viewBox=\"0 0 40 30\""));
    prompts.replaceAnswer = true;
    {
        ImageExportPainter exporter(1.0, 96, prompts);
        EXPECT_TRUE(exporter.setUp(nullptr, {}, Qt::white, 80, 60, "Chart", {})->isActive());
    }
    EXPECT_TRUE(contentsOf(path("chart.svg")).contains("viewBox=\"0 0 80 60\""));

    // A name that ends with the extension is not questioned.
    prompts.extensionsAsked.clear();
    choose("other.PNG", "PNG");
    {
        ImageExportPainter exporter(1.0, 96, prompts);
        EXPECT_TRUE(exporter.setUp(nullptr, {}, Qt::white, 8, 6, "Chart", {})->isActive());
    }
    EXPECT_TRUE(prompts.extensionsAsked.isEmpty());
}

TEST_F(ImageExportTest, UnwritableRasterFileIsReported)
{
    prompts.choice = ExportPrompts::FileChoice { path("missing/dir/chart.png"), filterOf("PNG") };
    {
        ImageExportPainter exporter(1.0, 96, prompts);
        ASSERT_TRUE(exporter.setUp(nullptr, {}, Qt::white, 8, 6, "Chart", {})->isActive());
    }
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().startsWith(
        "Export Image Error: Cannot create the image file " + path("missing/dir/chart.png")));
}

TEST_F(ImageExportTest, DisplaysAreExportedAtTheirSize)
{
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));
    displaytest::RecordingDisplay chart("Chart View", DisplayPluginInterface::ChartLayout);
    displaytest::RecordingDisplay timeline("Master Timeline", DisplayPluginInterface::TimelineLayout);
    for (auto* display : { &chart, &timeline }) {
        display->widget()->resize(300, 100);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::green);
        display->widget()->setPalette(palette);
        display->widget()->setAutoFillBackground(true);
    }
    auto* bar = new QScrollBar(Qt::Horizontal, timeline.widget());
    bar->setGeometry(0, 80, 300, 20);
    timeline.widget()->show();

    // Not a timeline: exactly the widget.
    choose("chart.png", "PNG");
    exportDisplayImage(&chart, trace.get(), "Chart", {}, &prompts);
    EXPECT_EQ(QImage(path("chart.png")).size(), QSize(300, 100));

    // A timeline: one label line more, the right strip less, the time axis
    // labels on top and no scroll bar.
    choose("timeline.png", "PNG");
    exportDisplayImage(&timeline, trace.get(), "Timeline", { { 10, "0 s" }, { 150, "5 s" } }, &prompts);
    const QFontMetrics metrics(world.application.chartAppearanceFont().font);
    const int line = metrics.height() + 1;
    const QImage image(path("timeline.png"));
    EXPECT_EQ(image.size(), QSize(300 - trace->impl()->labelMargin(), 100 + line));
    int dark = 0;
    for (int y = 0; y < line; ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 0);
    EXPECT_EQ(image.pixelColor(150, line + 90), QColor(Qt::green));
    EXPECT_TRUE(bar->isVisible());
    // The suggested name comes from the display's name.
    EXPECT_TRUE(prompts.selectedFilter.contains("png"));

    // Nothing to export.
    exportDisplayImage(nullptr, trace.get(), "None", {}, &prompts);
}

} // namespace
