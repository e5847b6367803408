// The zooming agent: its drag state machine in the four modes, clamping,
// Shift drags, aspect locking, the repainted regions and the painting of
// the band and the ruler.

#include "widgets/ZoomingAgent.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

// Records what the agent reports, as text, in order.
struct ZoomLog {
    explicit ZoomLog(ZoomingAgent& agent)
    {
        QObject::connect(&agent, &ZoomingAgent::changeHorizontalZoom,
            [this](int x1, int x2) { zooms.push_back(QString("h %1 %2").arg(x1).arg(x2)); });
        QObject::connect(&agent, &ZoomingAgent::changeVerticalZoom,
            [this](int y1, int y2) { zooms.push_back(QString("v %1 %2").arg(y1).arg(y2)); });
        QObject::connect(&agent, &ZoomingAgent::changeRectangularZoom, [this](int x1, int y1, int x2, int y2) {
            zooms.push_back(QString("r %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2));
        });
        QObject::connect(&agent, &ZoomingAgent::repaint, [this](QRect rect) { repaints.push_back(rect); });
    }
    std::vector<QString> zooms;
    std::vector<QRect> repaints;
};

// The agent of a 400 × 300 chart whose sensitive area leaves a margin.
struct Chart {
    explicit Chart(int mode, int button = Qt::LeftButton)
        : agent(mode, button)
        , log(agent)
    {
        agent.setZoomRect(QRect(0, 0, 400, 300));
        agent.setArea(QRect(10, 10, 380, 280));
        log.repaints.clear();
    }

    bool press(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, buttons, mods);
        agent.mousePressed(&event);
        return event.isAccepted();
    }
    bool move(QPoint to, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, to, to, Qt::NoButton, buttons, Qt::NoModifier);
        agent.mouseMoved(&event);
        return event.isAccepted();
    }
    bool release(QPoint at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
        agent.mouseReleased(&event);
        return event.isAccepted();
    }
    // Press, move in steps past the drag distance, release.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(from, Qt::LeftButton, mods);
        move((from + to) / 2);
        move(to);
        release(to);
    }

    ZoomingAgent agent;
    ZoomLog log;
};

struct DragCase {
    const char* name;
    int mode;
    QPoint from;
    QPoint to;
    QString zoom; // empty: none
};

bool hasColor(const QImage& image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                return true;
    return false;
}

// Text is antialiased: its strokes are dark rather than exactly black.
bool hasDark(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 80)
                return true;
    return false;
}

} // namespace

TEST(ZoomingAgentTest, FinishedDragsReportTheirExtentByMode)
{
    const std::vector<DragCase> cases = {
        { "horizontal", ZoomingAgent::HorizontalZoom, { 200, 100 }, { 100, 250 }, "h 100 200" },
        { "vertical", ZoomingAgent::VerticalZoom, { 50, 200 }, { 300, 60 }, "v 60 200" },
        { "rectangular", ZoomingAgent::RectangularZoom, { 300, 50 }, { 100, 200 }, "r 100 50 300 200" },
        { "automatic, wider", ZoomingAgent::AutomaticZoom, { 100, 100 }, { 200, 150 }, "h 100 200" },
        { "automatic, taller", ZoomingAgent::AutomaticZoom, { 100, 100 }, { 150, 250 }, "v 100 250" },
        { "automatic, tie is horizontal", ZoomingAgent::AutomaticZoom, { 100, 100 }, { 150, 150 }, "h 100 150" },
        { "clamped to the area", ZoomingAgent::HorizontalZoom, { 100, 100 }, { 900, 100 }, "h 100 389" },
        { "clamped, rectangular", ZoomingAgent::RectangularZoom, { 100, 100 }, { -50, -50 }, "r 10 10 100 100" },
        { "vertical needs a vertical drag", ZoomingAgent::VerticalZoom, { 100, 100 }, { 300, 102 }, "" },
        { "inert mode", 0, { 100, 100 }, { 300, 300 }, "" },
        { "press outside the area", ZoomingAgent::RectangularZoom, { 5, 5 }, { 300, 300 }, "" },
    };
    for (const DragCase& c : cases) {
        Chart chart(c.mode);
        chart.drag(c.from, c.to);
        const std::vector<QString> expected = c.zoom.isEmpty() ? std::vector<QString>() : std::vector { c.zoom };
        EXPECT_EQ(chart.log.zooms, expected) << c.name;
        EXPECT_FALSE(chart.agent.isDragging()) << c.name;
    }
}

TEST(ZoomingAgentTest, SmallMovesAndReturnsToTheStartZoomNothing)
{
    const int distance = QApplication::startDragDistance();
    Chart chart(ZoomingAgent::RectangularZoom);
    EXPECT_FALSE(chart.press({ 100, 100 }));
    EXPECT_FALSE(chart.move({ 100 + distance, 100 - distance }));
    EXPECT_FALSE(chart.agent.isDragging());
    EXPECT_FALSE(chart.release({ 100 + distance, 100 }));
    EXPECT_TRUE(chart.log.zooms.empty());
    EXPECT_TRUE(chart.log.repaints.empty());

    chart.press({ 100, 100 });
    EXPECT_TRUE(chart.move({ 150, 150 }));
    EXPECT_TRUE(chart.agent.isDragging());
    EXPECT_EQ(chart.agent.dragRect(), QRect(QPoint(100, 100), QPoint(150, 150)));
    EXPECT_TRUE(chart.move({ 100, 100 }));
    chart.log.repaints.clear();
    EXPECT_TRUE(chart.release({ 100, 100 }));
    EXPECT_TRUE(chart.log.zooms.empty());
    EXPECT_EQ(chart.log.repaints, std::vector { QRect(0, 0, 400, 300) });
    EXPECT_EQ(chart.agent.dragRect(), QRect());
}

TEST(ZoomingAgentTest, ShiftDragsShowTheBandButZoomNothing)
{
    Chart horizontal(ZoomingAgent::HorizontalZoom);
    horizontal.press({ 100, 100 }, Qt::LeftButton, Qt::ShiftModifier);
    horizontal.move({ 200, 100 });
    EXPECT_TRUE(horizontal.agent.isDragging());
    EXPECT_TRUE(horizontal.release({ 200, 100 }));
    EXPECT_TRUE(horizontal.log.zooms.empty());

    // Built automatic, Shift starts nothing.
    Chart automatic(ZoomingAgent::AutomaticZoom);
    automatic.press({ 100, 100 }, Qt::LeftButton, Qt::ShiftModifier);
    automatic.move({ 200, 120 });
    EXPECT_FALSE(automatic.agent.isDragging());

    // Switched to automatic, Shift drags in the mode the agent was built with,
    // even where the drag is taller than wide.
    Chart switched(ZoomingAgent::HorizontalZoom);
    switched.agent.setZoomMode(ZoomingAgent::AutomaticZoom);
    switched.press({ 100, 100 }, Qt::LeftButton, Qt::ShiftModifier);
    switched.move({ 120, 200 });
    EXPECT_EQ(switched.agent.zoomDirection(), ZoomingAgent::HorizontalZoom);
    EXPECT_EQ(switched.agent.dragRect(), QRect(QPoint(100, 0), QPoint(120, 0)));
    switched.release({ 120, 200 });
    EXPECT_TRUE(switched.log.zooms.empty());

    // Other modifiers take no press.
    Chart control(ZoomingAgent::RectangularZoom);
    control.press({ 100, 100 }, Qt::LeftButton, Qt::ControlModifier);
    control.move({ 200, 200 });
    EXPECT_FALSE(control.agent.isDragging());
}

TEST(ZoomingAgentTest, OtherButtonsCancelARunningDrag)
{
    Chart pressed(ZoomingAgent::RectangularZoom);
    pressed.press({ 100, 100 });
    pressed.move({ 200, 200 });
    pressed.log.repaints.clear();
    EXPECT_TRUE(pressed.press({ 200, 200 }, Qt::LeftButton | Qt::RightButton));
    EXPECT_FALSE(pressed.agent.isDragging());
    EXPECT_EQ(pressed.log.repaints, std::vector { QRect(0, 0, 400, 300) });
    pressed.release({ 200, 200 });
    EXPECT_TRUE(pressed.log.zooms.empty());

    Chart moved(ZoomingAgent::HorizontalZoom);
    moved.press({ 100, 100 });
    moved.move({ 200, 100 });
    EXPECT_TRUE(moved.move({ 210, 100 }, Qt::RightButton));
    EXPECT_FALSE(moved.agent.isDragging());

    // Changing the mode, the area or the zoom rectangle ends a drag too.
    Chart reset(ZoomingAgent::HorizontalZoom);
    reset.press({ 100, 100 });
    reset.move({ 200, 100 });
    reset.agent.setArea(QRect(0, 0, 400, 300));
    EXPECT_FALSE(reset.agent.isDragging());
}

TEST(ZoomingAgentTest, AspectLockCutsTheLongerSide)
{
    Chart chart(ZoomingAgent::RectangularZoom);
    chart.agent.setAspectRatio(10, 10);
    chart.press({ 100, 100 });
    chart.move({ 200, 110 });
    EXPECT_EQ(chart.agent.dragRect(), QRect(QPoint(100, 100), QPoint(110, 110)));
    chart.move({ 40, 300 });
    // Left and down: 60 wide, 189 tall after clamping, cut to 60 × 60.
    EXPECT_EQ(chart.agent.dragRect(), QRect(QPoint(40, 100), QPoint(100, 160)));
}

TEST(ZoomingAgentTest, RepaintsTheChangedRegionOfTheBand)
{
    Chart horizontal(ZoomingAgent::HorizontalZoom);
    horizontal.press({ 100, 100 });
    horizontal.move({ 150, 120 });
    ASSERT_EQ(horizontal.log.repaints.size(), 1u);
    const QRect region = horizontal.log.repaints.front();
    EXPECT_EQ(region.top(), 0);
    EXPECT_EQ(region.bottom(), 299);
    EXPECT_LT(region.left(), 100);
    EXPECT_GT(region.right(), 150);

    Chart rectangular(ZoomingAgent::RectangularZoom);
    rectangular.press({ 100, 100 });
    rectangular.move({ 150, 120 });
    const QRect band = rectangular.log.repaints.back();
    EXPECT_TRUE(band.contains(QRect(QPoint(100, 100), QPoint(150, 120))));
    EXPECT_GT(band.top(), 0);

    // Turning from wide to tall redraws the whole chart.
    Chart automatic(ZoomingAgent::AutomaticZoom);
    automatic.press({ 100, 100 });
    automatic.move({ 150, 110 });
    automatic.move({ 110, 200 });
    EXPECT_EQ(automatic.log.repaints.back(), QRect(0, 0, 400, 300));
}

TEST(ZoomingAgentTest, DrivenByMouseEventsOfItsOwner)
{
    // An owner that forwards its mouse events as a chart does.
    class Owner : public QWidget {
    public:
        ZoomingAgent agent { ZoomingAgent::AutomaticZoom, Qt::LeftButton };

    protected:
        void mousePressEvent(QMouseEvent* e) override { agent.mousePressed(e); }
        void mouseMoveEvent(QMouseEvent* e) override { agent.mouseMoved(e); }
        void mouseReleaseEvent(QMouseEvent* e) override { agent.mouseReleased(e); }
    };
    Owner owner;
    owner.resize(400, 300);
    owner.agent.setZoomRect(owner.rect());
    owner.agent.setArea(owner.rect());
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QSignalSpy vertical(&owner.agent, &ZoomingAgent::changeVerticalZoom);

    QTest::mousePress(&owner, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QTest::mouseMove(&owner, QPoint(110, 120));
    QTest::mouseMove(&owner, QPoint(120, 220));
    QTest::mouseRelease(&owner, Qt::LeftButton, Qt::NoModifier, QPoint(120, 220));
    ASSERT_EQ(vertical.count(), 1);
    EXPECT_EQ(vertical.front().at(0).toInt(), 50);
    EXPECT_EQ(vertical.front().at(1).toInt(), 220);
}

TEST(ZoomingAgentTest, PaintsTheBandWithTheStyle)
{
    ChartStyle style;
    style.fillBrush = QBrush(QColor(0, 0, 255));
    style.outlinePen = QPen(QColor(255, 0, 0), 3);
    Chart chart(ZoomingAgent::HorizontalZoom);
    chart.agent.setDrawingStyle(&style);
    chart.press({ 100, 100 });
    chart.move({ 200, 100 });

    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.agent.draw(&painter);
    painter.end();
    // The band spans the chart's height between red edges.
    EXPECT_EQ(image.pixel(150, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(150, 295), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 150), qRgb(255, 255, 255));
    EXPECT_TRUE(hasColor(image.copy(95, 0, 10, 300), qRgb(255, 0, 0)));

    // At a pixel ratio of 2 the same band covers twice the pixels.
    QImage sharp(800, 600, QImage::Format_RGB32);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::white);
    QPainter sharpPainter(&sharp);
    chart.agent.draw(&sharpPainter);
    sharpPainter.end();
    EXPECT_EQ(sharp.pixel(300, 10), qRgb(0, 0, 255));
    EXPECT_EQ(sharp.pixel(300, 590), qRgb(0, 0, 255));
    EXPECT_EQ(sharp.pixel(150, 300), qRgb(255, 255, 255));
    EXPECT_EQ(sharp.pixel(450, 300), qRgb(255, 255, 255));
}

TEST(ZoomingAgentTest, RulerDrawsTicksLabelAndEdges)
{
    ChartStyle style;
    // Pens three pixels wide keep full colours under antialiasing.
    style.pen = QPen(QColor(0, 128, 0), 3);
    style.outlinePen = QPen(QColor(255, 0, 0), 3);
    style.minimumWidth = 2;
    const QPen textPen(QColor(0, 0, 0));

    struct RulerCase {
        const char* name;
        double tickSpacing;
        bool ticks;
    };
    for (const RulerCase& c : { RulerCase { "ticks", 50.0, true }, RulerCase { "no spacing", 0.0, false },
             RulerCase { "below a pixel", 1e-9, false } }) {
        ZoomingAgent agent(ZoomingAgent::HorizontalZoom, Qt::NoButton, &style);
        agent.setZoomRect(QRect(0, 0, 400, 300));
        agent.setRulerPoints(QPoint(100, 280), QPoint(300, 280));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        agent.drawRuler(&painter, c.tickSpacing, textPen, "2 ms");
        painter.end();
        // Edges from top to bottom, the base line, a major tick at 150.
        EXPECT_TRUE(hasColor(image.copy(99, 0, 3, 20), qRgb(255, 0, 0))) << c.name;
        EXPECT_TRUE(hasColor(image.copy(200, 278, 1, 4), qRgb(0, 128, 0))) << c.name;
        EXPECT_EQ(hasColor(image.copy(148, 272, 4, 5), qRgb(0, 128, 0)), c.ticks) << c.name;
        EXPECT_TRUE(hasDark(image.copy(150, 250, 100, 30))) << c.name;
    }

    // Equal points draw nothing.
    ZoomingAgent agent(ZoomingAgent::HorizontalZoom, Qt::NoButton, &style);
    agent.setRulerPoints(QPoint(100, 280), QPoint(100, 280));
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    agent.drawRuler(&painter, 10, textPen, "x");
    painter.end();
    EXPECT_FALSE(hasDark(image));
}

TEST(ZoomingAgentTest, WideLabelsGoBesideTheRange)
{
    ChartStyle style;
    QFont font;
    font.setPixelSize(12);
    const QString label = "a long label for a short range";
    const int textWidth = QFontMetrics(font).horizontalAdvance(label);

    const auto labelColumns = [&](QPoint from, QPoint to) {
        ZoomingAgent agent(ZoomingAgent::HorizontalZoom, Qt::NoButton, &style);
        agent.setFont(font);
        agent.setZoomRect(QRect(0, 0, 600, 300));
        agent.setRulerPoints(from, to);
        QImage image(600, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        agent.drawRuler(&painter, 0, QPen(QColor(0, 0, 255)), label);
        painter.end();
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) == qRgb(0, 0, 255)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::pair(first, last);
    };
    const auto [rightFirst, rightLast] = labelColumns(QPoint(100, 280), QPoint(120, 280));
    EXPECT_GE(rightFirst, 120);
    EXPECT_LE(rightLast, 120 + 5 + textWidth + 2);
    const auto [leftFirst, leftLast] = labelColumns(QPoint(560, 280), QPoint(580, 280));
    EXPECT_LE(leftLast, 560);
    EXPECT_GE(leftFirst, 560 - 5 - textWidth - 2);
}
