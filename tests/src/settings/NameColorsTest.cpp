#include "settings/NameColors.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The generator step written out in 64-bit signed arithmetic, wrapped to
// 32 bits only at the end: a second derivation of the same index.
int referenceIndex(const QString& name)
{
    std::int64_t hash = 5381;
    for (const QChar unit : name) {
        hash = (hash * 33) & 0xffffffff;
        if (unit.unicode() <= 255)
            hash ^= unit.unicode();
    }
    const std::int64_t s = hash >= 0x80000000 ? hash - 0x100000000 : hash;
    const std::int64_t q = s / 127773;
    std::int64_t x = (16807 * s - 19643 * q) & 0xffffffff;
    if (x >= 0x80000000)
        x = (x - 0x100000000 + 2147483647) & 0xffffffff;
    return static_cast<int>(x & 127);
}

} // namespace

TEST(NameColorsTest, KnownNames)
{
    struct Row {
        QString name;
        int index;
        QString color;
    };
    const Row rows[] = {
        { "MPI", 72, "#008868" },
        { "Application", 34, "#9b4f8c" },
        { "OMP", 19, "#b700a1" },
        { "Function Group", 76, "#5f9300" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QColor color = colorForName(row.name);
        EXPECT_EQ(color, nameColorAt(row.index));
        EXPECT_EQ(color.name(), row.color);
        EXPECT_EQ(color.alpha(), 255);
    }
    // A fixed colour, not a table lookup (entry 67 has the same value).
    EXPECT_EQ(colorForName(QString()).rgba(), qRgb(0, 94, 69));
}

TEST(NameColorsTest, AgreesWithTheSignedFormulaOnManyNames)
{
    // Short and long names, code units above 255, negative hashes and
    // negative generator results all occur in this set.
    QStringList names { "a", "Application", "MPI_Allreduce", QString::fromUtf8("f\u00fcr"),
        QString::fromUtf8("\u03bb::apply"), QString(300, QLatin1Char('x')) };
    for (int i = 0; i < 2000; ++i)
        names << QStringLiteral("region_%1").arg(i * 7919);
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(40).toStdString());
        ASSERT_EQ(colorForName(name), nameColorAt(referenceIndex(name)));
    }
}

TEST(NameColorsTest, TableAndText)
{
    EXPECT_EQ(nameColorCount(), 128);
    EXPECT_EQ(nameColorAt(0), QColor("#ff0000"));
    EXPECT_EQ(nameColorAt(127), QColor("#00bdff"));
    EXPECT_EQ(nameColorAt(128), nameColorAt(0));
    EXPECT_EQ(nameColorAt(255), nameColorAt(127));

    QSet<QRgb> distinct;
    for (int i = 0; i < nameColorCount(); ++i)
        distinct.insert(nameColorAt(i).rgba());
    EXPECT_EQ(distinct.size(), 128);

    QColor blue(Qt::blue);
    blue.setAlpha(128);
    EXPECT_EQ(colorMapToText({ { 7, blue }, { 1, QColor(Qt::red) } }), "1;#ffff0000\n7;#800000ff\n");
    EXPECT_EQ(colorMapToText({}), "");
}
