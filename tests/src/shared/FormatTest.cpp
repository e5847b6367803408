#include "shared/Format.h"

#include <QDate>
#include <QPointF>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

QStringList debugMessages;

void collectDebug(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        debugMessages << QString::fromLatin1(context.category) + ": " + message;
}

std::string print(const QVariant& value, int indent = 0)
{
    return prettyPrintQVariant(value, indent).toStdString();
}

TEST(PrettyPrintQVariantTest, ScalarsTable)
{
    struct Case {
        const char* name;
        QVariant value;
        std::string text;
    };
    const Case cases[] = {
        { "true", true, "true\n" },
        { "false", false, "false\n" },
        { "int", -42, "-42\n" },
        { "long long", QVariant::fromValue(qint64(1) << 40), "1099511627776\n" },
        { "string", QString("a \"b\""), "\"a \"b\"\"\n" },
        { "null string", QString(), "\"\"\n" },
        { "size", QSize(3, -4), "(3,-4)\n" },
        { "point", QPointF(0.5, 1234567.0), "(0.5,1.23457e+06)\n" },
        { "invalid", QVariant(), "null\n" },
        { "double", 1.5, "Unknown variant:6\n" },
        { "unsigned", 7u, "Unknown variant:3\n" },
        { "string list", QStringList { "x" }, "Unknown variant:11\n" },
        { "date", QDate(2024, 1, 2), "Unknown variant:14\n" },
        { "null pointer", QVariant::fromValue(nullptr), "null\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(print(c.value), c.text) << c.name;
    EXPECT_EQ(print(17, 3), "17\n"); // a scalar is not padded by its own depth
}

TEST(PrettyPrintQVariantTest, UnknownValuesAreLoggedAtDebugLevel)
{
    debugMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    print(1.5);
    print(QVariant());
    print(QVariantMap { { "n", 7u } });
    qInstallMessageHandler(previous);
    EXPECT_EQ(debugMessages, (QStringList { "default: QVariant(double, 1.5)", "default: QVariant(uint, 7)" }));
}

TEST(PrettyPrintQVariantTest, NestedMapsAndLists)
{
    const QVariantMap map { { "b", 2 }, { "a", QVariantList { QString("x") } } };
    EXPECT_EQ(print(map),
        "{\n"
        "  \"a\" : List {\n"
        "    \"x\"\n"
        "  }\n"
        "  \"b\" : 2\n"
        "}\n");

    const QVariantHash hash { { "B", QVariantMap { { "z", true } } }, { "a", QVariantList { 1, QVariantList {} } } };
    EXPECT_EQ(print(QVariantList { hash, QVariant() }, 1),
        "List {\n"
        "    {\n"
        "      \"a\" : List {\n"
        "        1\n"
        "        List {\n"
        "        }\n"
        "      }\n"
        "      \"B\" : {\n"
        "        \"z\" : true\n"
        "      }\n"
        "    }\n"
        "    null\n"
        "  }\n");
}

TEST(PrettyPrintQVariantTest, EmptyContainersTable)
{
    struct Case {
        QVariant value;
        int indent;
        std::string text;
    };
    const Case cases[] = {
        { QVariantMap {}, 0, "{\n}\n" },
        { QVariantHash {}, 2, "{\n    }\n" },
        { QVariantList {}, 0, "List {\n}\n" },
        { QVariantList {}, 1, "List {\n  }\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(print(c.value, c.indent), c.text) << c.indent;
}

TEST(PrettyPrintQVariantTest, KeysDifferingOnlyInCaseAreBothPrinted)
{
    const std::string text = print(QVariantMap { { "k", 1 }, { "K", 2 }, { "j", 3 } });
    EXPECT_EQ(text.find("\"j\""), std::string("{\n  ").size());
    EXPECT_NE(text.find("\"k\" : 1\n"), std::string::npos);
    EXPECT_NE(text.find("\"K\" : 2\n"), std::string::npos);
}

} // namespace
