#include "widgets/base/GroupBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Box {
    explicit Box(GroupBox* box)
        : box(box)
        , shown(new QLabel(QStringLiteral("shown"), box))
        , hidden(new QLabel(QStringLiteral("hidden"), box))
    {
        hidden->hide();
    }
    std::unique_ptr<GroupBox> box;
    QLabel* shown;
    QLabel* hidden;
};

} // namespace

TEST(GroupBoxTest, CollapseRemembersWhatWasHidden)
{
    Box fixture(new GroupBox(QStringLiteral("Options")));
    GroupBox& box = *fixture.box;
    EXPECT_TRUE(box.isCheckable());
    EXPECT_TRUE(box.isChecked());

    box.setChecked(false);
    EXPECT_TRUE(fixture.shown->isHidden());
    const int line = QFontMetrics(QApplication::font()).height();
    EXPECT_EQ(box.minimumHeight(), line);
    EXPECT_EQ(box.maximumHeight(), line);

    // Added while collapsed: no entry, so shown on expanding.
    auto* added = new QLabel(QStringLiteral("added"), &box);
    added->hide();
    box.setChecked(true);
    EXPECT_FALSE(fixture.shown->isHidden());
    EXPECT_TRUE(fixture.hidden->isHidden());
    EXPECT_FALSE(added->isHidden());
    EXPECT_EQ(box.minimumHeight(), 0);
    EXPECT_EQ(box.maximumHeight(), QWIDGETSIZE_MAX);

    // A second collapse in a row records everything as hidden.
    box.setCollapse(false);
    box.setCollapse(false);
    box.setCollapse(true);
    EXPECT_TRUE(fixture.shown->isHidden());
    EXPECT_TRUE(added->isHidden());
}

TEST(GroupBoxTest, ParentOnlyBoxWaitsForItsOwner)
{
    Box fixture(new GroupBox);
    GroupBox& box = *fixture.box;
    box.setChecked(false);
    EXPECT_FALSE(fixture.shown->isHidden());
    QObject::connect(&box, &QGroupBox::toggled, &box, &GroupBox::setCollapse);
    box.setChecked(true);
    box.setChecked(false);
    EXPECT_TRUE(fixture.shown->isHidden());
}

TEST(GroupBoxTest, PaintsATriangleForEachState)
{
    Box fixture(new GroupBox(QStringLiteral("Options")));
    GroupBox& box = *fixture.box;
    box.resize(200, 80);
    const auto render = [&box] {
        QImage image(box.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        box.render(&image);
        return image;
    };
    const QImage expanded = render();
    box.setChecked(false);
    const QImage collapsed = render();
    EXPECT_NE(expanded, collapsed);
}
