// The find bar: typing, the completion entries it reports, Return, Escape
// and its buttons, where it places itself, how it widens for long entries
// (also among 100,000 of them) and how it is dragged and resized.

#include "display/shared/FindWidget.h"

#include "query/context/ContextData.h"
#include "settings/StateAppearanceSettings.h"
#include "settings/StateNameSettings.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

using testsupport::waitFor;

Completer::Item sourceFile(const QString& name, int id)
{
    return { name, Completer::SourceFile, id, nullptr };
}

class FindWidgetTest : public ::testing::Test {
protected:
    FindWidgetTest()
    {
        chart.resize(900, 400);
        chart.show();
        bar = new FindWidget(&chart);
        bar->completer()->setItems({ sourceFile("main.c", 7), sourceFile("solver.c", 8), sourceFile("io.c", 9) });
    }

    // Shows the bar as an owner does, and waits until it is placed.
    void showBar()
    {
        bar->setVisible(true);
        ASSERT_TRUE(waitFor([this] { return bar->isVisible(); }));
    }

    void sendMouse(QEvent::Type type, int localX, int globalDx, Qt::MouseButtons buttons)
    {
        const QPointF local(localX, 5);
        const QPointF global = QPointF(bar->mapToGlobal(QPoint(localX, 5))) + QPointF(globalDx, 0);
        QMouseEvent event(
            type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
    }

    QWidget chart;
    FindWidget* bar = nullptr;
};

TEST_F(FindWidgetTest, StartsHiddenWithItsControls)
{
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->findField()->placeholderText().startsWith(QStringLiteral("Find (")));
    EXPECT_EQ(bar->closeButton()->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(bar->hideButton()->toolTip(), QStringLiteral("Hide"));
    EXPECT_FALSE(bar->closeButton()->icon().isNull());
    EXPECT_FALSE(bar->gripSize().isEmpty());
    EXPECT_EQ(bar->minimumWidth(), 3 * bar->gripSize().width() + 2 * bar->sizeHint().height() + 32);
}

TEST_F(FindWidgetTest, TypingReportsTheTextAndEachEdit)
{
    showBar();
    QSignalSpy edits(bar, &FindWidget::textChanged);
    QSignalSpy chosen(bar, &FindWidget::changed);
    QTest::keyClicks(bar->findField(), QStringLiteral("sol"));
    EXPECT_EQ(edits.count(), 3);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(bar->currentItem().type, Completer::None);
    EXPECT_EQ(bar->currentItem().text, QStringLiteral("sol"));
    // The completion list offers the matching entry.
    EXPECT_TRUE(bar->completer()->isVisible());
    ASSERT_EQ(bar->completer()->count(), 1);
    EXPECT_EQ(bar->completer()->item(0)->text(), QStringLiteral("solver.c"));
}

TEST_F(FindWidgetTest, ReturnOrAPauseAppliesAnEntryWhateverItsCase)
{
    struct Row {
        const char* name;
        QString typed;
        bool byTimer;
        bool chosen;
        Completer::Item expected;
    };
    const std::vector<Row> rows {
        { "exact, Return", "main.c", false, true, sourceFile("main.c", 7) },
        { "other case, Return", "MAIN.C", false, true, sourceFile("main.c", 7) },
        { "other case, pause", "Solver.C", true, true, sourceFile("solver.c", 8) },
        { "no entry", "xyz", false, false, { "xyz", Completer::None, -1, nullptr } },
    };
    showBar();
    for (const Row& row : rows) {
        bar->findField()->clear();
        QSignalSpy chosen(bar, &FindWidget::changed);
        QTest::keyClicks(bar->findField(), row.typed);
        if (row.byTimer)
            EXPECT_TRUE(chosen.wait(5000)) << row.name;
        else
            QTest::keyClick(bar->findField(), Qt::Key_Return);
        EXPECT_EQ(chosen.count(), row.chosen ? 1 : 0) << row.name;
        EXPECT_EQ(bar->currentItem().text, row.expected.text) << row.name;
        EXPECT_EQ(bar->currentItem().type, row.expected.type) << row.name;
        EXPECT_EQ(bar->currentItem().id, row.expected.id) << row.name;
    }
}

TEST_F(FindWidgetTest, SearchTextSetByTheOwnerEmitsNoEdit)
{
    QSignalSpy edits(bar, &FindWidget::textChanged);
    QSignalSpy chosen(bar, &FindWidget::changed);
    EXPECT_TRUE(bar->setSearchText(QStringLiteral("io.c"), Completer::SourceFile));
    EXPECT_EQ(bar->findField()->text(), QStringLiteral("io.c"));
    EXPECT_EQ(bar->currentItem().id, 9);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_TRUE(waitFor([this] { return bar->isVisible(); }));

    EXPECT_FALSE(bar->setSearchText(QStringLiteral("IO.C"), Completer::SourceFile));
    EXPECT_FALSE(bar->setSearchText(QStringLiteral("io.c"), Completer::History));
    EXPECT_EQ(bar->currentItem().text, QString());
    EXPECT_EQ(bar->currentItem().id, -1);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(edits.count(), 0);
}

TEST_F(FindWidgetTest, EscapeAndCloseHideTheBar)
{
    struct Row {
        const char* name;
        std::function<void(FindWidget*)> act;
    };
    const std::vector<Row> rows {
        { "Escape in the field", [](FindWidget* b) { QTest::keyRelease(b->findField(), Qt::Key_Escape); } },
        { "Escape in the completion list",
            [](FindWidget* b) {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(b->completer(), &release);
            } },
        { "Close button", [](FindWidget* b) { b->closeButton()->click(); } },
    };
    for (const Row& row : rows) {
        showBar();
        QSignalSpy closed(bar, &FindWidget::hideFindFunction);
        row.act(bar);
        EXPECT_FALSE(bar->isVisible()) << row.name;
        EXPECT_EQ(closed.count(), 1) << row.name;
    }
}

TEST_F(FindWidgetTest, HideCollapsesToAHandleThatItsTopStripExpands)
{
    showBar();
    const int expandedHeight = bar->height();
    bar->hideButton()->click();
    EXPECT_TRUE(bar->isCollapsed());
    EXPECT_EQ(bar->height(), 2 * bar->gripSize().height());
    bar->hideButton()->click();
    EXPECT_TRUE(bar->isCollapsed());

    // A release below the strip belongs to the chart.
    struct Recorder : QObject {
        int releases = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            releases += e->type() == QEvent::MouseButtonRelease ? 1 : 0;
            return false;
        }
    } recorder;
    chart.installEventFilter(&recorder);
    QMouseEvent below(QEvent::MouseButtonRelease, QPointF(20, 6), bar->mapToGlobal(QPointF(20, 6)), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &below);
    EXPECT_TRUE(bar->isCollapsed());
    EXPECT_EQ(recorder.releases, 1);

    QMouseEvent strip(QEvent::MouseButtonRelease, QPointF(20, 2), bar->mapToGlobal(QPointF(20, 2)), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &strip);
    EXPECT_FALSE(bar->isCollapsed());
    EXPECT_EQ(bar->height(), expandedHeight);
}

TEST_F(FindWidgetTest, KeepsToTheRightEndOfItsParent)
{
    showBar();
    struct Row {
        int parentWidth;
        int gap;
    };
    for (const Row& row : std::vector<Row> { { 900, 30 }, { 600, 30 }, { 600, 120 }, { 60, 30 } }) {
        // Owners place the bar again after changing the gap.
        bar->setRightGap(row.gap);
        bar->updatePositionSlot();
        chart.resize(row.parentWidth, 400);
        const int available = row.parentWidth - row.gap;
        EXPECT_EQ(bar->geometry().right(), available) << row.parentWidth;
        EXPECT_GE(bar->width(), bar->minimumWidth()) << row.parentWidth;
        EXPECT_LE(bar->width(), std::max(available, bar->minimumWidth())) << row.parentWidth;
    }
}

// A word that the field's font draws at least this wide.
QString wordOfWidth(const QFont& font, int width)
{
    QString word;
    while (QFontMetrics(font).horizontalAdvance(word) < width)
        word += QLatin1Char('m');
    return word;
}

TEST_F(FindWidgetTest, WidensForLongEntriesUpToAThirdOfItsParent)
{
    const int startWidth = bar->width();
    const QFont font = bar->findField()->font();
    bar->completer()->setItems({ sourceFile(wordOfWidth(font, 100), 1), sourceFile("b", 2) });
    EXPECT_EQ(bar->width(), startWidth);

    bar->completer()->setItems({ sourceFile(wordOfWidth(font, 400), 1) });
    EXPECT_EQ(bar->width(), 300);

    const QString medium = wordOfWidth(font, 200);
    bar->completer()->setItems({ sourceFile(medium, 1) });
    EXPECT_EQ(bar->width(), QFontMetrics(font).horizontalAdvance(medium) + 20);
}

TEST_F(FindWidgetTest, HundredThousandEntriesStayUsable)
{
    QList<Completer::Item> items;
    items.reserve(100'001);
    for (int id = 0; id < 100'000; ++id)
        items.append(sourceFile(QStringLiteral("function_%1").arg(id), id));
    const QString longest = wordOfWidth(bar->findField()->font(), 250);
    items.append(sourceFile(longest, 100'000));
    bar->completer()->setItems(items);
    // The one long word among the short ones decides the width.
    EXPECT_EQ(bar->width(), QFontMetrics(bar->findField()->font()).horizontalAdvance(longest) + 20);

    showBar();
    QTest::keyClicks(bar->findField(), QStringLiteral("function_9999"));
    EXPECT_EQ(bar->completer()->count(), 11);
    QSignalSpy chosen(bar, &FindWidget::changed);
    EXPECT_TRUE(bar->setSearchText(QStringLiteral("function_54321"), Completer::SourceFile));
    EXPECT_EQ(bar->currentItem().id, 54321);
    bar->findField()->clear();
    QTest::keyClicks(bar->findField(), QStringLiteral("FUNCTION_77777"));
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(bar->currentItem().id, 77777);
}

TEST_F(FindWidgetTest, DragsByTheGripAndResizesFromTheLeftEdge)
{
    showBar();
    const QRect start = bar->geometry();
    const int grip = 3 * bar->gripSize().width() + 6;
    struct Row {
        const char* name;
        int dx;
        int expectedLeft;
    };
    const std::vector<Row> moves {
        { "left", -100, start.left() - 100 },
        { "far left", -5000, 0 },
        { "far right", 5000, chart.width() - start.width() - bar->rightGap() },
    };
    for (const Row& row : moves) {
        bar->setGeometry(start);
        sendMouse(QEvent::MouseButtonPress, grip - 2, 0, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, grip - 2, row.dx, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, grip - 2, row.dx, Qt::NoButton);
        EXPECT_EQ(bar->x(), row.expectedLeft) << row.name;
        EXPECT_EQ(bar->width(), start.width()) << row.name;
    }
    EXPECT_TRUE(bar->autoWidth());

    bar->setGeometry(start);
    sendMouse(QEvent::MouseButtonPress, 2, 0, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, 2, -80, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, 2, -80, Qt::NoButton);
    EXPECT_EQ(bar->x(), start.left() - 80);
    EXPECT_EQ(bar->geometry().right(), start.right());
    EXPECT_FALSE(bar->autoWidth());
    // Without auto width long entries leave the width alone.
    const int width = bar->width();
    bar->completer()->setItems({ sourceFile(wordOfWidth(bar->findField()->font(), 400), 1) });
    EXPECT_EQ(bar->width(), width);
}

TEST_F(FindWidgetTest, CompleterOfATraceOffersItsFunctionsAndGroups)
{
    ContextData context;
    context.states.insert(1, { "main", "main", "", -1, -1 });
    context.states.insert(2, { "MPI_Send", "MPI_Send", "", -1, -1 });
    context.stateGroups.insert(7, { "MPI", { 2 } });
    StateAppearanceSettings appearance;
    StateNameSettings names;
    names.setContext(&context);
    const QPointer<Completer> previous = bar->completer();
    bar->setCompleter(&context, &appearance, &names);
    EXPECT_TRUE(previous.isNull());

    QSignalSpy chosen(bar, &FindWidget::changed);
    EXPECT_TRUE(bar->setSearchText(QStringLiteral("MPI_Send"), Completer::Function));
    EXPECT_EQ(bar->currentItem().id, 2);
    EXPECT_TRUE(bar->setSearchText(QStringLiteral("MPI"), Completer::FunctionGroup));
    EXPECT_EQ(bar->currentItem().id, 7);
    EXPECT_FALSE(bar->setSearchText(QStringLiteral("main.c"), Completer::SourceFile));

    // A pick in the list writes the entry's text into the field.
    showBar();
    bar->findField()->clear();
    QTest::keyClicks(bar->findField(), QStringLiteral("mpi"));
    ASSERT_GE(bar->completer()->count(), 2);
    bar->completer()->itemDoubleClickedSlot(bar->completer()->item(1));
    EXPECT_EQ(bar->findField()->text(), bar->completer()->lastSelectedItem().text);
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 3);
}

TEST_F(FindWidgetTest, PaintsItsGripsWhereTheHandleAndThePanelShowThem)
{
    showBar();
    const int w = bar->gripSize().width();
    const int h = bar->gripSize().height();
    const auto gripAt = [this](QPoint topLeft) {
        QImage image(bar->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The grip's dot sits in its middle and is darker than the bar.
        const QRgb dot = image.pixel(topLeft + QPoint(1, 1));
        const QRgb beside = image.pixel(topLeft + QPoint(-1, 1));
        return qGray(dot) < qGray(beside) - 40;
    };
    EXPECT_TRUE(gripAt(QPoint(6, 3)));
    EXPECT_TRUE(gripAt(QPoint(w + 6, 3 + (h + 1))));
    bar->setCollapsed(true);
    const int first = bar->width() / 2 - 5 * w;
    EXPECT_TRUE(gripAt(QPoint(first, 1)));
    EXPECT_TRUE(gripAt(QPoint(first + 8 * w, 1)));
}

} // namespace
