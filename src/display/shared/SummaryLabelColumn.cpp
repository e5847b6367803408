#include "display/shared/SummaryLabelColumn.h"

#include <QAbstractItemModel>

int summaryLabelColumn(const QAbstractItemModel* model)
{
    if (!model)
        return -1;
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QVariant kind = model->headerData(c, Qt::Horizontal, summaryColumnKindRole);
        bool ok = false;
        if (kind.toInt(&ok) == summaryLabelColumnKind && ok)
            return c;
    }
    return -1;
}

QVariant labelColumnHeader(const QAbstractItemModel* model)
{
    const int column = summaryLabelColumn(model);
    if (column < 0 || column >= model->columnCount())
        return {};
    return model->headerData(column, Qt::Horizontal, Qt::DisplayRole);
}
