#pragma once

#include <QList>
#include <QMetaType>

class DisplayLayoutItem;

// One step of the path to a place in a display layout tree: the siblings
// around the place and the orientation of the splitter that held it. A
// position stack lists the steps innermost first. The pointers are only
// compared with live items, never dereferenced, so a stack stays usable
// after some of the items it names were deleted.
struct DisplayLayoutItemPosition {
    // Null when the place was first.
    const DisplayLayoutItem* previous = nullptr;
    // Null when the place was last.
    const DisplayLayoutItem* next = nullptr;
    // A Qt::Orientation, 0 when unset.
    int orientation = 0;

    bool operator==(const DisplayLayoutItemPosition& other) const = default;

    // Makes position stacks usable in queued signal connections.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(DisplayLayoutItemPosition)
