#pragma once

#include <QBrush>
#include <QString>
#include <QVariantHash>

#include <optional>

// The stored form of one item of an appearance table (a function, group,
// marker, paradigm, file): a hash whose entry "saveState" holds the item's
// own keys, "fillBrush" among them. Tables add their own keys, such as the
// item's name, beside "saveState".
namespace AppearanceItemState {

inline const QString saveStateKey = QStringLiteral("saveState");
inline const QString fillBrushKey = QStringLiteral("fillBrush");

// Puts the item's keys under "saveState".
QVariantHash wrap(const QVariantHash& itemState);
// The item's keys; nothing when the entry has no "saveState". A value there
// that is not a hash reads as an empty one, with one info message.
std::optional<QVariantHash> unwrap(const QVariantHash& entry);

// An item state that holds only its fill.
QVariantHash fillBrushState(const QBrush& brush);
// The item's "fillBrush"; the fallback when it has none or when it does not
// convert (with one info message).
QBrush fillBrush(const QVariantHash& itemState, const QBrush& fallback);

} // namespace AppearanceItemState
