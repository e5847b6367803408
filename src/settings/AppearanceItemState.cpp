#include "settings/AppearanceItemState.h"

#include "utils/QtVariantConversion.h"

namespace AppearanceItemState {

QVariantHash wrap(const QVariantHash& itemState)
{
    return { { saveStateKey, itemState } };
}

std::optional<QVariantHash> unwrap(const QVariantHash& entry)
{
    const auto it = entry.constFind(saveStateKey);
    if (it == entry.cend())
        return std::nullopt;
    return utils::fromVariant<QVariantHash>(it.value());
}

QVariantHash fillBrushState(const QBrush& brush)
{
    return { { fillBrushKey, brush } };
}

QBrush fillBrush(const QVariantHash& itemState, const QBrush& fallback)
{
    return utils::fromVariantOr(itemState.value(fillBrushKey), fallback);
}

} // namespace AppearanceItemState
