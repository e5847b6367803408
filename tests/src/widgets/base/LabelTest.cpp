#include "widgets/base/ClickableLabel.h"
#include "widgets/base/CustomLabel.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

TEST(LabelTest, ClickableLabelReportsEveryButton)
{
    ClickableLabel label(QStringLiteral("click"));
    int clicks = 0;
    QObject::connect(&label, &ClickableLabel::clicked, [&clicks] { ++clicks; });
    for (const Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton }) {
        QMouseEvent release(
            QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &release);
    }
    EXPECT_EQ(clicks, 3);
}

TEST(LabelTest, TurnedLabelTransposesItsHintsAndPaintsUpward)
{
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Text, Qt::red);
    parent.setPalette(palette);
    CustomLabel label(QStringLiteral("A long vertical caption"), &parent);
    EXPECT_EQ(label.palette().color(QPalette::Text), QColor(Qt::red));

    const QSize horizontal = label.sizeHint();
    const QSize horizontalMinimum = label.minimumSizeHint();
    ASSERT_GT(horizontal.width(), horizontal.height());
    label.setOrientation(Qt::Vertical);
    EXPECT_EQ(label.sizeHint(), horizontal.transposed());
    EXPECT_EQ(label.minimumSizeHint(), horizontalMinimum.transposed());

    // Turned, the text runs along the label's height.
    label.resize(label.sizeHint());
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(image.pixel(x, y)) > 128 && qGreen(image.pixel(x, y)) < 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(bottom, 0);
    EXPECT_GT(bottom - top, image.width());
}
