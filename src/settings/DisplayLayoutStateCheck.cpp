#include "settings/DisplayLayoutStateCheck.h"

#include "settings/SplitterState.h"

#include <QVariantList>

namespace {

// A number stored under key within [lowest, highest]; missing is fine.
bool integerIn(const QVariantHash& hash, const char* key, qlonglong lowest, qlonglong highest)
{
    const auto found = hash.constFind(QLatin1String(key));
    if (found == hash.constEnd())
        return true;
    switch (found->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong value = found->toLongLong(&ok);
        return ok && value >= lowest && value <= highest;
    }
    default:
        return false;
    }
}

// The value under key has the type; missing is fine.
bool typed(const QVariantHash& hash, const char* key, QMetaType::Type type)
{
    const auto found = hash.constFind(QLatin1String(key));
    return found == hash.constEnd() || found->typeId() == type;
}

bool shortText(const QVariantHash& hash, const char* key)
{
    return typed(hash, key, QMetaType::QString)
        && hash.value(QLatin1String(key)).toString().size() <= DisplayLayoutStateCheck::maxNameLength;
}

} // namespace

QString DisplayLayoutStateCheck::problem(const QVariantHash& root)
{
    return DisplayLayoutStateCheck().item(root, 1);
}

QString DisplayLayoutStateCheck::item(const QVariantHash& item, int depth)
{
    if (depth > maxDepth)
        return QStringLiteral("it nests deeper than %1 levels").arg(maxDepth);
    if (++m_items > maxItems)
        return QStringLiteral("it holds more than %1 items").arg(maxItems);
    if (!integerIn(item, "permittedOrientations", 1, 3))
        return QStringLiteral("\"permittedOrientations\" is not 1, 2 or 3");
    if (!integerIn(item, "orientation", 0, 2))
        return QStringLiteral("\"orientation\" is not 0, 1 or 2");
    if (!typed(item, "isLeaf", QMetaType::Bool))
        return QStringLiteral("\"isLeaf\" is not a truth value");
    return item.value(QStringLiteral("isLeaf")).toBool() ? leaf(item, depth) : inner(item, depth);
}

QString DisplayLayoutStateCheck::leaf(const QVariantHash& item, int depth)
{
    const QVariant leafClass = item.value(QStringLiteral("leafClassName"));
    if (leafClass.isValid() && leafClass != QStringLiteral("DisplayLayoutGeneralLeaf")
        && leafClass != QStringLiteral("DisplayLayoutTimelineLeaf"))
        return QStringLiteral("a leaf's \"leafClassName\" is no leaf class");
    if (!shortText(item, "displayClassName") || !shortText(item, "displayIdentifier"))
        return QStringLiteral("a leaf's \"displayClassName\" or \"displayIdentifier\" is not a short text");
    if (!typed(item, "timelineContainerState", QMetaType::QVariantHash))
        return QStringLiteral("\"timelineContainerState\" is not a hash");
    const QVariantHash container = item.value(QStringLiteral("timelineContainerState")).toHash();
    if (!typed(container, "undocked", QMetaType::Bool) || !typed(container, "layoutData", QMetaType::QVariantHash))
        return QStringLiteral("\"timelineContainerState\" holds a value of the wrong type");
    const auto layout = container.constFind(QStringLiteral("layoutData"));
    return layout == container.constEnd() ? QString() : this->item(layout->toHash(), depth + 1);
}

QString DisplayLayoutStateCheck::inner(const QVariantHash& item, int depth)
{
    if (!typed(item, "splitterState", QMetaType::QByteArray) || !typed(item, "children", QMetaType::QVariantList))
        return QStringLiteral("\"splitterState\" or \"children\" has the wrong type");
    const auto splitter = item.constFind(QStringLiteral("splitterState"));
    if (splitter != item.constEnd() && !SplitterState::fromByteArray(splitter->toByteArray()))
        return QStringLiteral("a \"splitterState\" is not a whole splitter state");
    const QVariantList children = item.value(QStringLiteral("children")).toList();
    for (const QVariant& child : children) {
        if (child.typeId() != QMetaType::QVariantHash)
            return QStringLiteral("a child is not a hash");
        if (QString why = this->item(child.toHash(), depth + 1); !why.isEmpty())
            return why;
    }
    return {};
}
