#include "settings/IOHandleSelection.h"

#include "query/context/ContextData.h"
#include "settings/IOHandleFiles.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// File attributes with this type code hold the id of a value text.
constexpr std::int32_t stringAttributeType = 7;

using ValueIdsByAttribute = std::unordered_map<int, std::unordered_set<int>>;

ValueIdsByAttribute selectedValueIds(const AttributeNameIds& attributes, const ContextData& context)
{
    ValueIdsByAttribute selected;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const auto& [id, values] = it.value();
        if (context.attributes.value(id).name != it.key())
            continue;
        for (const auto& [valueName, valueId] : values) {
            const auto text = context.attributeStrings.constFind(valueId);
            if (text == context.attributeStrings.cend() ? valueName.isEmpty() : *text == valueName)
                selected[id].insert(valueId);
        }
    }
    return selected;
}

// An attribute's value read as a value-text id; values that are no int
// never match.
std::optional<int> valueId(double value)
{
    if (!std::isfinite(value) || value != std::trunc(value) || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

bool carriesSelectedValue(
    const ContextData::IOFile& file, const ValueIdsByAttribute& selected, const ContextData& context)
{
    for (const ContextData::AttributeValue& attribute : file.attributes) {
        if (context.attributes.value(attribute.attribute).type != stringAttributeType)
            continue;
        const auto values = selected.find(attribute.attribute);
        const std::optional<int> value = valueId(attribute.value);
        if (values != selected.end() && value && values->second.contains(*value))
            return true;
    }
    return false;
}

} // namespace

CompressedSet<int> handleIdsFromFileNames(const QStringList& fileNames, const ContextData& context)
{
    const IOHandleFiles files(context);
    QHash<QString, std::vector<int>> handlesByPath;
    for (auto it = context.ioHandles.cbegin(); it != context.ioHandles.cend(); ++it)
        handlesByPath[context.ioFiles.value(files.fileOf(it.key())).path].push_back(it.key());
    std::vector<int> handles;
    for (const QString& name : fileNames) {
        const auto found = handlesByPath.constFind(name);
        if (found != handlesByPath.cend())
            handles.insert(handles.end(), found->cbegin(), found->cend());
    }
    return CompressedSet<int>::fromValues(std::move(handles));
}

CompressedSet<int> handleIdsFromFileAttributes(const AttributeNameIds& attributes, const ContextData& context)
{
    const ValueIdsByAttribute selected = selectedValueIds(attributes, context);
    const IOHandleFiles files(context);
    std::vector<int> handles;
    for (auto it = context.ioHandles.cbegin(); it != context.ioHandles.cend(); ++it) {
        const std::int32_t fileId = files.fileOf(it.key());
        const auto file = context.ioFiles.constFind(fileId);
        if (file == context.ioFiles.cend()) {
            if (fileId != -1)
                qDebug() << "Handle" << it.key() << "parent file" << fileId << "is not in context!";
            continue;
        }
        if (!selected.empty() && carriesSelectedValue(*file, selected, context))
            handles.push_back(it.key());
    }
    return CompressedSet<int>::fromValues(std::move(handles));
}
