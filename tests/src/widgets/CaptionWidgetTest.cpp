// The caption bar: its label shows and hides with the text, draws a text
// that does not fit cut with an ellipsis, and its right-hand slot swaps
// widgets without taking them over.

#include "widgets/CaptionWidget.h"
#include "widgets/ElidedTextLabel.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace {

// The label drawn black on white; a width > 0 sizes it first.
QImage renderedLabel(ElidedTextLabel& label, int width)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    if (width > 0)
        label.resize(width, QFontMetrics(label.font()).height() + 4);
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// First and last columns with ink, or (-1, -1) for a blank image.
std::pair<int, int> inkColumns(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 160) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return { first, last };
}

class CaptionWidgetTest : public ::testing::Test {
protected:
    QWidget owner;
    CaptionWidget* caption = new CaptionWidget(&owner);
};

TEST_F(CaptionWidgetTest, NewCaptionShowsNothingButItsMargins)
{
    owner.show();
    ASSERT_NE(caption->label(), nullptr);
    EXPECT_FALSE(caption->label()->isVisible());
    ASSERT_NE(caption->currentWidget(), nullptr);
    EXPECT_FALSE(caption->currentWidget()->isVisible());
    EXPECT_EQ(caption->currentWidget()->parent(), caption);
}

TEST_F(CaptionWidgetTest, LabelFollowsTheEmptinessOfTheText)
{
    owner.show();
    caption->setText(QStringLiteral("Messages of rank 0"));
    EXPECT_TRUE(caption->label()->isVisible());
    EXPECT_EQ(caption->label()->text(), QStringLiteral("Messages of rank 0"));
    caption->setText(QString());
    EXPECT_FALSE(caption->label()->isVisible());
    caption->setText(QStringLiteral("All Processes"));
    EXPECT_TRUE(caption->label()->isVisible());
}

TEST_F(CaptionWidgetTest, SlotSwapsWidgetsAndKeepsTheReplacedOne)
{
    QWidget* placeholder = caption->currentWidget();
    QPointer<QWidget> own = new QWidget;
    caption->replaceWidget(own);
    EXPECT_EQ(caption->currentWidget(), own);
    EXPECT_EQ(own->parent(), caption);
    EXPECT_EQ(caption->layout()->indexOf(placeholder), -1);

    caption->replaceWidget(nullptr);
    EXPECT_EQ(caption->currentWidget(), placeholder);
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(own->parent(), caption);

    // A slot widget deleted by its owner leaves an empty slot that takes
    // the next widget.
    caption->replaceWidget(own);
    delete own;
    EXPECT_EQ(caption->currentWidget(), nullptr);
    caption->replaceWidget(nullptr);
    EXPECT_EQ(caption->currentWidget(), placeholder);
    owner.resize(300, 40);
    owner.show();
    const QPoint corner = placeholder->mapTo(caption, QPoint(0, 0));
    EXPECT_EQ(corner.y(), 0);
}

TEST_F(CaptionWidgetTest, SlotWidgetSitsAtTheTopRight)
{
    auto* button = new QWidget;
    button->setFixedSize(16, 16);
    caption->replaceWidget(button);
    caption->setText(QStringLiteral("Caption"));
    owner.resize(400, 60);
    caption->resize(400, 60);
    owner.show();
    caption->layout()->activate();
    EXPECT_EQ(button->y(), 0);
    EXPECT_EQ(button->geometry().right(), caption->width() - 1 - 2);
}

struct ElisionCase {
    const char* name;
    QString text;
    int width;
};

class ElidedTextLabelTest : public ::testing::TestWithParam<ElisionCase> { };

TEST_P(ElidedTextLabelTest, DrawsWhatFitsLeftAlignedAndCutsTheRest)
{
    const ElisionCase& c = GetParam();
    ElidedTextLabel label;
    label.setAutoFillBackground(true);
    label.setBackgroundRole(QPalette::Base);
    label.setText(c.text);
    const QImage image = renderedLabel(label, c.width);
    const QFontMetrics metrics(label.font());
    const QString expected = metrics.elidedText(c.text, Qt::ElideRight, c.width);
    const bool cut = expected != c.text;
    const auto [first, last] = inkColumns(image);
    ASSERT_GE(first, 0) << c.name;
    EXPECT_LT(first, metrics.horizontalAdvance(expected.left(1)) + 1) << c.name;
    // The ink ends where the drawn text ends: inside the last character.
    const int advance = metrics.horizontalAdvance(expected);
    EXPECT_LE(last, std::min(advance, c.width - 1)) << c.name;
    EXPECT_GE(last, advance - metrics.horizontalAdvance(expected.right(1)) - 1) << c.name;
    if (cut) {
        EXPECT_TRUE(expected.endsWith(QChar(0x2026))) << c.name;
    }
}

const QString sentence = QStringLiteral("Message summary of MPI_COMM_WORLD between rank 0 and rank 15");

INSTANTIATE_TEST_SUITE_P(Widths, ElidedTextLabelTest,
    ::testing::Values(ElisionCase { "fits", QStringLiteral("Rank 0"), 200 }, ElisionCase { "wide", sentence, 120 },
        ElisionCase { "narrow", sentence, 40 }, ElisionCase { "roomy", sentence, 2000 }),
    [](const ::testing::TestParamInfo<ElisionCase>& info) { return std::string(info.param.name); });

TEST(ElidedTextLabelLongTest, MegabyteCaptionDrawsOnlyWhatFits)
{
    QWidget owner;
    auto* caption = new CaptionWidget(&owner);
    QString huge;
    huge.reserve(1 << 20);
    while (huge.size() < (1 << 20))
        huge += QStringLiteral("function_name_%1 ").arg(huge.size());
    caption->setText(huge);
    // The caption's row gives the label all the width but its margins.
    caption->resize(304, 30);
    caption->layout()->activate();
    ElidedTextLabel* label = caption->label();
    ASSERT_EQ(label->width(), 300);
    const QImage image = renderedLabel(*label, 0);

    const auto [first, last] = inkColumns(image);
    EXPECT_GE(first, 0);
    EXPECT_LT(last, 300);
    const QFontMetrics metrics(label->font());
    // Nearly the whole width is used: cut text plus the ellipsis.
    EXPECT_GT(last, 300 - metrics.horizontalAdvance(QStringLiteral("W\u2026")) * 2);
}

} // namespace
