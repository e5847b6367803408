#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>

// The vocabulary of the custom metric editor: the texts it shows, the
// numbers it saves (under "metricType" and "metricSetting") and the
// keywords it writes into a metric expression.
namespace metricvocabulary {

// One operation box of the editor.
struct OperationInfo {
    QString name;
    // The operation's keyword in the metric expression text.
    QString keyword;
    std::uint64_t inputCount = 0;
    // Whether the box's own scalar value enters the expression.
    bool takesScalar = false;
    // The section of the operation list.
    int group = 0;
};

// Source type text to number, ordered by text.
const std::map<QString, int>& metricTypeIds();
// Reading or statistic text to number; number 2 has no text.
const std::map<QString, int>& metricSettingIds();
// Operation number to its description, ordered by number.
const std::map<int, OperationInfo>& operationInfos();
// Operation name to number. Keywords are not unique ("cut<", "cut>"), names are.
const std::map<QString, int>& operationIds();

// The colours of the arrows between the editor's boxes.
QColor metricArrowBlue();
QColor metricArrowRed();

} // namespace metricvocabulary
