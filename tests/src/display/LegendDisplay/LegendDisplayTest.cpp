// The Function Legend: its prototype and working forms, the tree of groups
// and functions of a trace, the colour boxes painted and clicked, and the
// icon that follows the palette.

#include "../../shared/trace/TraceTestSupport.h"

#include "display/DisplayFactories.h"
#include "display/LegendDisplay/LegendDisplay.h"
#include "display/LegendDisplay/LegendDisplayMainWidget.h"
#include "display/LegendDisplay/LegendWidget.h"
#include "display/shared/DisplayCatalogue.h"
#include "settings/StateAppearanceSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDbImpl.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tracetest::TraceWorld;

// Functions 0..3 in "MPI" (0, 1) and "Application" (2), 3 in no known group.
ContextData legendContext()
{
    ContextData context;
    context.success = true;
    context.traceId = QStringLiteral("legend-trace");
    context.states.insert(0, { {}, QStringLiteral("MPI_Send"), QString(), 10, -1 });
    context.states.insert(1, { {}, QStringLiteral("MPI_Recv"), QString(), 10, -1 });
    context.states.insert(2, { {}, QStringLiteral("main"), QString(), 20, -1 });
    context.states.insert(3, { {}, QStringLiteral("orphan"), QString(), 99, -1 });
    context.stateGroups.insert(10, { QStringLiteral("MPI"), { 0, 1 } });
    context.stateGroups.insert(20, { QStringLiteral("Application"), { 2 } });
    return context;
}

QTreeWidgetItem* groupItem(const LegendWidget& tree, const QString& name)
{
    for (int index = 0; index < tree.topLevelItemCount(); ++index) {
        if (tree.topLevelItem(index)->text(0) == name)
            return tree.topLevelItem(index);
    }
    return nullptr;
}

QTreeWidgetItem* functionItem(QTreeWidgetItem* group, int id)
{
    for (int index = 0; group && index < group->childCount(); ++index) {
        if (group->child(index)->data(0, LegendWidget::FunctionIdRole).toInt() == id)
            return group->child(index);
    }
    return nullptr;
}

class LegendDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_trace = m_world.open(legendContext());
        m_display = std::make_unique<LegendDisplay>(false);
        m_display->setTraceDb(m_trace.get());
        m_tree = m_display->mainWidget()->legendWidget();
        m_display->widget()->resize(300, 200);
        m_display->widget()->show();
        QApplication::processEvents();
    }
    StateAppearanceSettings& appearance() { return m_trace->impl()->effectiveSettings().stateAppearance(); }

    TraceWorld m_world;
    std::shared_ptr<TraceDb> m_trace;
    std::unique_ptr<LegendDisplay> m_display;
    LegendWidget* m_tree = nullptr;
};

TEST(LegendDisplayForms, PrototypeHasNoWidgetAndWorkingFormsHaveTheirOwn)
{
    const LegendDisplay prototype;
    EXPECT_EQ(prototype.widget(), nullptr);
    EXPECT_EQ(prototype.mainWidget(), nullptr);
    EXPECT_FALSE(prototype.isUndocked());
    EXPECT_EQ(prototype.traceDb(), nullptr);

    const std::unique_ptr<DisplayPluginInterface> working = prototype.createDisplay();
    ASSERT_NE(working, nullptr);
    ASSERT_NE(working->widget(), nullptr);
    EXPECT_NE(working->settings(), prototype.settings());
    EXPECT_NE(qobject_cast<LegendDisplayMainWidget*>(working->widget()), nullptr);
    for (const DisplayPluginInterface* display : { static_cast<const DisplayPluginInterface*>(&prototype),
             static_cast<const DisplayPluginInterface*>(working.get()) }) {
        EXPECT_EQ(display->name(), QStringLiteral("Function Legend"));
        EXPECT_EQ(display->displayNumber(), 900);
        EXPECT_TRUE(display->isUnique());
        EXPECT_EQ(display->layoutKind(), DisplayPluginInterface::ChartLayout);
        EXPECT_EQ(display->relativeSize(), std::make_pair(0.3F, 0.3F));
        EXPECT_EQ(display->settings()->displayId(), QStringLiteral("Dummy"));
    }

    // The catalogue makes the kind creatable as well.
    DisplayCatalogue catalogue;
    installDisplayFactories(catalogue);
    EXPECT_TRUE(catalogue.canCreate(QStringLiteral("LegendDisplay")));
    for (const auto& made : catalogue.createPrototypes()) {
        if (made->name() == QStringLiteral("Function Legend")) {
            const std::unique_ptr<DisplayPluginInterface> display = made->createDisplay();
            ASSERT_NE(display, nullptr);
            EXPECT_NE(qobject_cast<LegendDisplayMainWidget*>(display->widget()), nullptr);
        }
    }
}

// Groups by name, functions literally; those with their group's colour are
// hidden, a function of an unknown group sits under an empty group name.
TEST_F(LegendDisplayTest, TreeListsGroupsAndHidesFunctionsOfTheGroupColour)
{
    ASSERT_EQ(m_tree->topLevelItemCount(), 3);
    EXPECT_EQ(m_tree->topLevelItem(0)->text(0), QString());
    EXPECT_EQ(m_tree->topLevelItem(1)->text(0), QStringLiteral("Application"));
    EXPECT_EQ(m_tree->topLevelItem(2)->text(0), QStringLiteral("MPI"));
    QTreeWidgetItem* mpi = groupItem(*m_tree, QStringLiteral("MPI"));
    ASSERT_EQ(mpi->childCount(), 2);
    EXPECT_EQ(mpi->child(0)->text(0), QStringLiteral("MPI_Recv"));
    EXPECT_EQ(mpi->child(1)->text(0), QStringLiteral("MPI_Send"));
    QTreeWidgetItem* orphan = functionItem(groupItem(*m_tree, QString()), 3);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->data(0, LegendWidget::NameRole).toString(), QStringLiteral("orphan"));

    // Every function starts with its group's colour.
    for (int id : { 0, 1 })
        EXPECT_TRUE(functionItem(mpi, id)->isHidden()) << id;
    const QColor own(12, 200, 40);
    appearance().setStateColor(m_trace->context(), 1, own);
    EXPECT_FALSE(functionItem(mpi, 1)->isHidden());
    EXPECT_TRUE(functionItem(mpi, 0)->isHidden());
    EXPECT_EQ(functionItem(mpi, 1)->data(0, LegendWidget::ColorRole).value<QColor>(), own);

    // The group taking the function's colour hides it again.
    StateGroup group = appearance().groupEntry(appearance().currentSchema, QStringLiteral("MPI"));
    group.fillBrush = own;
    appearance().setGroupColor(appearance().currentSchema, QStringLiteral("MPI"), group);
    EXPECT_TRUE(functionItem(mpi, 1)->isHidden());
}

// Names with markup are shown as they are.
TEST_F(LegendDisplayTest, NamesAreShownLiterally)
{
    ContextData context = legendContext();
    context.states[2].name = QStringLiteral("<b>templated&lt;T&gt;</b>");
    auto trace = m_world.open(context);
    m_display->setTraceDb(trace.get());
    QTreeWidgetItem* application = groupItem(*m_tree, QStringLiteral("Application"));
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(functionItem(application, 2)->text(0), QStringLiteral("<b>templated&lt;T&gt;</b>"));
    m_display->setTraceDb(m_trace.get());
}

// The colour box sits at the left of each row, painted in the item's colour.
TEST_F(LegendDisplayTest, ColourBoxesShowTheCurrentColours)
{
    const QColor mpiColor(200, 30, 30);
    StateGroup group = appearance().groupEntry(appearance().currentSchema, QStringLiteral("MPI"));
    group.fillBrush = mpiColor;
    appearance().setGroupColor(appearance().currentSchema, QStringLiteral("MPI"), group);
    QApplication::processEvents();

    for (const QString& name : { QStringLiteral("MPI"), QStringLiteral("Application") }) {
        SCOPED_TRACE(name.toStdString());
        QTreeWidgetItem* item = groupItem(*m_tree, name);
        const QColor expected = item->data(0, LegendWidget::ColorRole).value<QColor>();
        const QRect box = m_tree->colorBoxRect(m_tree->indexFromItem(item));
        ASSERT_FALSE(box.isEmpty());
        const int side = QFontMetrics(m_tree->font()).height();
        EXPECT_EQ(box.width(), side);
        const QImage image = m_tree->viewport()->grab().toImage();
        // The middle of the box is filled; its border is a lighter shade.
        const QPoint middle = box.topLeft() + QPoint(box.width() / 2 - 1, box.height() / 2 - 1);
        EXPECT_EQ(QColor(image.pixel(middle * image.devicePixelRatio())).rgb(), expected.rgb());
    }
    EXPECT_EQ(groupItem(*m_tree, QStringLiteral("MPI"))->data(0, LegendWidget::ColorRole).value<QColor>(), mpiColor);
}

// Releasing on the colour box asks for a colour, offering the default; on
// the text nothing is asked. A cancelled or unchanged answer changes
// nothing.
TEST_F(LegendDisplayTest, ReleaseOnTheColourBoxChangesTheColour)
{
    struct Asked {
        QColor initial;
        QColor offered;
    };
    std::vector<Asked> asked;
    QColor answer;
    m_tree->setColorChooser([&](const QColor& initial, const QColor& offered, QWidget*) {
        asked.push_back({ initial, offered });
        return answer;
    });
    QTreeWidgetItem* application = groupItem(*m_tree, QStringLiteral("Application"));
    const QModelIndex index = m_tree->indexFromItem(application);
    const QRect box = m_tree->colorBoxRect(index);
    const QRect row = m_tree->visualRect(index);
    const QColor before = appearance().groupEntry(appearance().currentSchema, QStringLiteral("Application")).fillBrush;

    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
    EXPECT_TRUE(asked.empty());

    for (const QColor& cancelledOrSame : { QColor(), before }) {
        answer = cancelledOrSame;
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, box.center());
        EXPECT_EQ(appearance().groupEntry(appearance().currentSchema, QStringLiteral("Application")).fillBrush, before);
    }
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked.front().initial, before);
    EXPECT_EQ(asked.front().offered, StateAppearanceSettings::defaultGroupColor(QStringLiteral("Application")));

    answer = QColor(1, 2, 3);
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(
        appearance().groupEntry(appearance().currentSchema, QStringLiteral("Application")).fillBrush, QColor(1, 2, 3));

    // A function's box changes the function's colour.
    QTreeWidgetItem* mpi = groupItem(*m_tree, QStringLiteral("MPI"));
    QTreeWidgetItem* send = functionItem(mpi, 0);
    send->setHidden(false);
    answer = QColor(4, 5, 6);
    m_tree->changeColor(send);
    EXPECT_EQ(appearance().stateColor(m_trace->context(), 0), QColor(4, 5, 6));
    EXPECT_FALSE(send->isHidden());
}

// The icon follows the palette; asked twice in one palette it is the same.
TEST(LegendDisplayIcon, IconFollowsThePalette)
{
    const LegendDisplay legend;
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    const qint64 darkKey = legend.icon().cacheKey();
    EXPECT_EQ(legend.icon().cacheKey(), darkKey);
    QPalette light = original;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    QApplication::setPalette(light);
    const qint64 lightKey = legend.icon().cacheKey();
    EXPECT_EQ(legend.icon().cacheKey(), lightKey);
    EXPECT_FALSE(legend.icon().isNull());
    if (!QIcon::hasThemeIcon(QStringLiteral("format-fill-color"))) {
        EXPECT_NE(darkKey, lightKey);
    }
    QApplication::setPalette(original);
}

// A regrouping (change 16) rebuilds the tree.
TEST_F(LegendDisplayTest, RegroupingRebuildsTheTree)
{
    QTreeWidgetItem* before = groupItem(*m_tree, QStringLiteral("MPI"));
    m_display->mainWidget()->handleChange(15, {});
    EXPECT_EQ(groupItem(*m_tree, QStringLiteral("MPI")), before);
    m_display->mainWidget()->handleChange(16, {});
    ASSERT_NE(groupItem(*m_tree, QStringLiteral("MPI")), nullptr);
    EXPECT_EQ(m_tree->topLevelItemCount(), 3);
}

} // namespace
