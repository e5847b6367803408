#pragma once

#include "settings/AppearanceItemState.h"

#include <QBrush>

// The colour of the I/O events of one paradigm, file or operation type.
struct FileIOAppearance {
    QBrush fillBrush;

    FileIOAppearance() = default;
    // Implicit: an appearance is its brush.
    FileIOAppearance(const QBrush& brush)
        : fillBrush(brush)
    {
    }

    // {"fillBrush": brush}, the item state under "saveState".
    QVariantHash saveState() const { return AppearanceItemState::fillBrushState(fillBrush); }
    // A state without "fillBrush" gives a brush of no pattern.
    static FileIOAppearance fromSaveState(const QVariantHash& itemState)
    {
        return AppearanceItemState::fillBrush(itemState, QBrush());
    }

    bool operator==(const FileIOAppearance& other) const = default;
};
