#pragma once

#include <QVariant>
#include <Qt>

class QAbstractItemModel;

// The label (key) column of a summary chart's column model: the column
// whose horizontal header carries the kind 6 under the kind role.
constexpr int summaryColumnKindRole = Qt::UserRole + 16;
constexpr int summaryLabelColumnKind = 6;

// The first label column of the model, -1 for none or no model.
int summaryLabelColumn(const QAbstractItemModel* model);
// The header text of that column, which the chart's caption and filter
// menu show; a null QVariant without a model or a label column.
QVariant labelColumnHeader(const QAbstractItemModel* model);
