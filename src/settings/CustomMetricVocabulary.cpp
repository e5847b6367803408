#include "settings/CustomMetricVocabulary.h"

#include <QObject>

namespace metricvocabulary {

const std::map<QString, int>& metricSettingIds()
{
    static const std::map<QString, int> table {
        { QStringLiteral("Absolute Readings"), 0 },
        { QStringLiteral("Increments per Second"), 1 },
        { QStringLiteral("Interpolated Readings"), 5 },
        { QStringLiteral("Relative Differences"), 12 },
        { QStringLiteral("Inclusive"), 3 },
        { QStringLiteral("Exclusive"), 4 },
        { QStringLiteral("Number of Calls"), 10 },
        { QStringLiteral("Number of Leaves"), 11 },
        { QStringLiteral("Number of Calls and Leaves"), 14 },
        { QStringLiteral("Number of Hits"), 13 },
        { QStringLiteral("Sum of Attributes"), 6 },
        { QStringLiteral("Average of Attributes"), 7 },
        { QStringLiteral("Minimum of Attributes"), 8 },
        { QStringLiteral("Maximum of Attributes"), 9 },
    };
    return table;
}

const std::map<QString, int>& metricTypeIds()
{
    static const std::map<QString, int> table {
        { QStringLiteral("Trace Counter"), 0 },
        { QStringLiteral("Function is Active"), 1 },
        { QStringLiteral("Function Count"), 13 },
        { QStringLiteral("Function Hits"), 14 },
        { QStringLiteral("Function Duration"), 3 },
        { QStringLiteral("Function Attribute"), 5 },
        { QStringLiteral("Function Attribute Is Active"), 16 },
        { QStringLiteral("Custom Metric"), 2 },
        { QStringLiteral("Constant Value"), 4 },
        { QStringLiteral("Message Number"), 6 },
        { QStringLiteral("Message Volume"), 7 },
        { QStringLiteral("Message Data Rate"), 8 },
        { QStringLiteral("Message Transfer Time"), 9 },
        { QStringLiteral("I/O Operation Count"), 15 },
        { QStringLiteral("I/O Simultaneous Operations"), 10 },
        { QStringLiteral("I/O Transaction Size"), 11 },
        { QStringLiteral("I/O Attribute"), 17 },
        { QStringLiteral("I/O Bandwidth"), 12 },
    };
    return table;
}

const std::map<int, OperationInfo>& operationInfos()
{
    static const std::map<int, OperationInfo> table = [] {
        struct Row {
            int number;
            const char* name;
            const char* keyword;
            std::uint64_t inputCount;
            bool takesScalar;
            int group;
        };
        static constexpr Row rows[] = {
            { 0, QT_TRANSLATE_NOOP("QObject", "Add"), "+", 2, true, 0 },
            { 1, QT_TRANSLATE_NOOP("QObject", "Subtract"), "-", 2, true, 0 },
            { 2, QT_TRANSLATE_NOOP("QObject", "Multiply"), "*", 2, true, 0 },
            { 3, QT_TRANSLATE_NOOP("QObject", "Divide"), "/", 2, true, 0 },
            { 4, QT_TRANSLATE_NOOP("QObject", "And"), "and", 2, true, 1 },
            { 5, QT_TRANSLATE_NOOP("QObject", "Or"), "or", 2, true, 1 },
            { 22, QT_TRANSLATE_NOOP("QObject", "Xor"), "xor", 2, true, 1 },
            { 23, QT_TRANSLATE_NOOP("QObject", "Not"), "not", 1, false, 1 },
            { 25, QT_TRANSLATE_NOOP("QObject", "Is Not a Number"), "is-nan", 1, false, 2 },
            { 26, QT_TRANSLATE_NOOP("QObject", "Replace Not a Number"), "map-nan", 1, true, 2 },
            { 6, QT_TRANSLATE_NOOP("QObject", "Is Less"), "<", 2, true, 2 },
            { 7, QT_TRANSLATE_NOOP("QObject", "Is Less or Equal"), "<=", 2, true, 2 },
            { 8, QT_TRANSLATE_NOOP("QObject", "Is Greater"), ">", 2, true, 2 },
            { 9, QT_TRANSLATE_NOOP("QObject", "Is Greater or Equal"), ">=", 2, true, 2 },
            { 10, QT_TRANSLATE_NOOP("QObject", "Is Equal"), "==", 2, true, 2 },
            { 24, QT_TRANSLATE_NOOP("QObject", "Is Not Equal"), "!=", 2, true, 2 },
            { 11, QT_TRANSLATE_NOOP("QObject", "Combine Maxima"), "cut<", 2, false, 3 },
            { 12, QT_TRANSLATE_NOOP("QObject", "Combine Minima"), "cut>", 2, false, 3 },
            { 14, QT_TRANSLATE_NOOP("QObject", "Enforce Lower Limit"), "cut<", 1, true, 3 },
            { 15, QT_TRANSLATE_NOOP("QObject", "Enforce Upper Limit"), "cut>", 1, true, 3 },
            { 16, QT_TRANSLATE_NOOP("QObject", "Interpolate"), "\"linear\" ipol", 1, false, 4 },
            { 13, QT_TRANSLATE_NOOP("QObject", "Differentiate"), "\"0\" diff-quot", 1, false, 4 },
            { 18, QT_TRANSLATE_NOOP("QObject", "Difference to Last"), "diff-value", 1, false, 4 },
            { 19, QT_TRANSLATE_NOOP("QObject", "Integrate"), "integrate", 1, false, 4 },
            { 20, QT_TRANSLATE_NOOP("QObject", "Cumulative Sum"), "cumsum", 1, false, 4 },
            { 17, QT_TRANSLATE_NOOP("QObject", "Logarithm"), "log", 1, true, 4 },
            { 21, QT_TRANSLATE_NOOP("QObject", "Hierarchical Aggregation"), "aggregate", 1, false, 5 },
        };
        std::map<int, OperationInfo> infos;
        for (const Row& row : rows) {
            infos.emplace(row.number,
                OperationInfo { QObject::tr(row.name), QString::fromLatin1(row.keyword), row.inputCount,
                    row.takesScalar, row.group });
        }
        return infos;
    }();
    return table;
}

const std::map<QString, int>& operationIds()
{
    static const std::map<QString, int> table = [] {
        std::map<QString, int> ids;
        for (const auto& [number, info] : operationInfos())
            ids.emplace(info.name, number);
        return ids;
    }();
    return table;
}

QColor metricArrowBlue()
{
    return QColor(80, 130, 190);
}

QColor metricArrowRed()
{
    return QColor(200, 0, 0);
}

} // namespace metricvocabulary
