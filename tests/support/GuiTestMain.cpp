#include <QApplication>
#include <gtest/gtest.h>

// GUI tests need a QApplication; they run on the offscreen platform so that
// no display is needed, whatever the developer's shell has set.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
