#include "settings/FilterSettings.h"

#include "query/context/ContextData.h"
#include "utils/CompressedSet.h"
#include "utils/DataSize.h"
#include "utils/QtVariantConversion.h"

#include <QDebug>
#include <QVariantList>

#include <algorithm>
#include <limits>

namespace {

const QString activeFilterKey = QStringLiteral("activeFilter");
const QString filtersKey = QStringLiteral("filters");
const QString selectionKey = QStringLiteral("selection");
const QString descriptionKey = QStringLiteral("description");
const QString typeKey = QStringLiteral("type");
const QString rulesKey = QStringLiteral("rules");
const QString ruleTypeKey = QStringLiteral("ruleType");

constexpr location_t largestSize = std::numeric_limits<location_t>::max();

const std::vector<location_t>& everySize()
{
    return CompressedSet<location_t>::fullTupleList();
}

std::optional<QVariantHash> asHash(const QVariant& value)
{
    if (!value.canConvert<QVariantHash>())
        return std::nullopt;
    return value.toHash();
}

// The number of rules a stored filter holds; 0 when "rules" is no list.
qsizetype storedRuleCount(const QVariantHash& filter)
{
    const QVariant rules = filter.value(rulesKey);
    return utils::holdsList(rules) ? rules.toList().size() : 0;
}

// A rule's stored type, for messages; the rule may be anything.
QVariant ruleTypeOf(const QVariant& rule)
{
    return rule.canConvert<QVariantHash>() ? rule.toHash().value(ruleTypeKey) : QVariant(rule.metaType().name());
}

bool overRuleCap(const QVariantHash& filter)
{
    const qsizetype count = storedRuleCount(filter);
    if (count <= FilterSettings::maxRulesPerFilter)
        return false;
    qWarning() << "Refusing filter" << filter.value(descriptionKey).toString() << "with" << count << "rules; at most"
               << FilterSettings::maxRulesPerFilter << "are allowed";
    return true;
}

// One trace's block of a stored state. The active index refers to the
// stored list, so it follows its filter past refused ones, and a refused
// active filter leaves none active.
TraceFilters restoredBlock(const QVariant& stored)
{
    const QVariantHash block = utils::fromVariant<QVariantHash>(stored);
    const int storedActive = utils::fromVariantOr<int>(block.value(activeFilterKey), -1);
    TraceFilters record;
    const QVariantList filters = utils::fromVariant<QVariantList>(block.value(filtersKey));
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const std::optional<QVariantHash> filter = asHash(filters[i]);
        if (!filter) {
            utils::reportUnconvertible(filters[i]);
            continue;
        }
        if (overRuleCap(*filter))
            continue;
        if (i == storedActive)
            record.activeFilter = int(record.filters.size());
        record.filters.append(*filter);
    }
    return record;
}

} // namespace

FilterSettings::FilterSettings() = default;

FilterSettings::~FilterSettings() = default;

int FilterSettings::category() const
{
    return Filters;
}

QVariantHash FilterSettings::defaultState() const
{
    return {};
}

void FilterSettings::restoreState(const QVariantHash& state)
{
    if (state.isEmpty())
        return;
    if (state.contains(selectionKey)) {
        m_oldSelection = state.value(selectionKey);
        return;
    }
    // One block decides whether the state is of this format at all. The
    // smallest trace id is taken so that the decision never depends on the
    // hash order of a run.
    const QStringList traceIds = state.keys();
    const QString& decidingId = *std::min_element(traceIds.cbegin(), traceIds.cend());
    const std::optional<QVariantHash> deciding = asHash(state.value(decidingId));
    if (!deciding || !deciding->contains(activeFilterKey) || !deciding->contains(filtersKey))
        return;
    m_filters.clear();
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        m_filters.insert(it.key(), restoredBlock(it.value()));
}

QVariantHash FilterSettings::saveState() const
{
    QVariantHash state;
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        QVariantList filters;
        filters.reserve(it->filters.size());
        for (const QVariantHash& filter : it->filters)
            filters.append(filter);
        state.insert(it.key(), QVariantHash { { activeFilterKey, it->activeFilter }, { filtersKey, filters } });
    }
    return state;
}

void FilterSettings::clear()
{
    m_filters.clear();
}

void FilterSettings::convertOldToNewSettings(const ContextData&) { }

QVariant FilterSettings::sanitizeRule(const ContextData&, const QVariant& rule) const
{
    qDebug() << "Should be overridden when used because the default implementation does nothing";
    return rule;
}

QVariant FilterSettings::sanitizeFilter(const ContextData& context, const QVariant& filter) const
{
    const std::optional<QVariantHash> stored = asHash(filter);
    if (!stored)
        return filter;
    if (overRuleCap(*stored))
        return {};
    QVariantHash result;
    const QVariant description = stored->value(descriptionKey);
    const bool hasText = description.isValid() && !utils::holdsList(description) && description.canConvert<QString>();
    result.insert(descriptionKey, hasText ? description.toString() : QStringLiteral("New Filter"));
    bool isNumber = false;
    const int type = stored->value(typeKey).toInt(&isNumber);
    result.insert(typeKey, isNumber ? type : -1);
    QVariantList rules;
    for (const QVariant& rule : utils::fromVariant<QVariantList>(stored->value(rulesKey))) {
        if (isOwnRule(rule)) {
            rules.append(sanitizeRule(context, rule));
        } else {
            qDebug() << "Keeping rule of type" << ruleTypeOf(rule) << "that this filter kind does not evaluate";
            rules.append(rule);
        }
    }
    result.insert(rulesKey, rules);
    return result;
}

bool FilterSettings::loadFilter(const ContextData& context, const QVariant& filter)
{
    const QVariant sanitized = sanitizeFilter(context, filter);
    const std::optional<QVariantHash> cleaned = asHash(sanitized);
    if (!cleaned) {
        // A refused filter has had its message.
        if (sanitized.isValid())
            qDebug() << "Not loading a stored filter of type" << sanitized.metaType().name();
        return false;
    }
    appendFilter(context.traceId, *cleaned);
    return true;
}

QStringList FilterSettings::traceIds() const
{
    QStringList ids = m_filters.keys();
    ids.sort();
    return ids;
}

int FilterSettings::filterCount(const QString& traceId) const
{
    const auto it = m_filters.constFind(traceId);
    return it == m_filters.cend() ? 0 : int(it->filters.size());
}

int FilterSettings::activeFilter(const QString& traceId) const
{
    const auto it = m_filters.constFind(traceId);
    if (it == m_filters.cend() || it->activeFilter < 0 || it->activeFilter >= it->filters.size())
        return -1;
    return it->activeFilter;
}

QVariantHash FilterSettings::filter(const QString& traceId, int index) const
{
    const auto it = m_filters.constFind(traceId);
    if (it == m_filters.cend() || index < 0 || index >= it->filters.size())
        return {};
    return it->filters[index];
}

void FilterSettings::appendFilter(const QString& traceId, const QVariantHash& filter)
{
    setModified(true);
    m_filters[traceId].filters.append(filter);
}

void FilterSettings::replaceFilter(const QString& traceId, int index, const QVariantHash& filter)
{
    const int count = int(m_filters[traceId].filters.size());
    if (index < 0 || index > count)
        return;
    setModified(true);
    if (index == count) {
        appendFilter(traceId, filter);
        return;
    }
    // Looked up again: a receiver of change() may have touched the table.
    TraceFilters& record = m_filters[traceId];
    if (index < record.filters.size())
        record.filters[index] = filter;
}

void FilterSettings::removeFilter(const QString& traceId, int filterId)
{
    const auto found = m_filters.constFind(traceId);
    if (found == m_filters.cend()) {
        qDebug() << "no traceDb with that uuid registered yet!";
        return;
    }
    if (filterId < 0 || filterId >= found->filters.size()) {
        qDebug() << "invalid filterId" << filterId << "specified!";
        return;
    }
    setModified(true);
    TraceFilters& record = m_filters[traceId];
    if (filterId >= record.filters.size())
        return;
    record.filters.removeAt(filterId);
    if (record.activeFilter == filterId)
        record.activeFilter = -1;
    else if (record.activeFilter > filterId)
        --record.activeFilter;
}

void FilterSettings::setActiveFilter(const QString& traceId, int index)
{
    setModified(true);
    TraceFilters& record = m_filters[traceId];
    record.activeFilter = index >= 0 && index < record.filters.size() ? index : -1;
}

QString FilterSettings::ruleTypeText(int type)
{
    switch (type) {
    case CollectiveCommunicator:
    case MessageCommunicator:
    case ProcessCommunicator:
        return tr("Communicator");
    case CollectiveOperation:
        return tr("Collective Operation");
    case CollectiveParadigm:
    case IOParadigm:
    case MessageParadigm:
        return tr("Paradigm");
    case FunctionName:
        return tr("Function Name");
    case FunctionDuration:
        return tr("Duration");
    case FunctionInvocations:
        return tr("Number of Invocations");
    case FunctionInvocationsPerProcess:
        return tr("Number of Invocations per Process");
    case FunctionCallPath:
        return tr("Call Path");
    case FunctionCallLevel:
        return tr("Call Level");
    case FunctionCycleNumber:
        return tr("Cycle Number");
    case FunctionInstrumentations:
        return tr("Instrumentations");
    case IOFileHandle:
        return tr("File Handle");
    case IOFileName:
        return tr("File Name");
    case IOOperationFlag:
        return tr("Operation Flag");
    case IOATTRIBUTE:
        return tr("Attribute");
    case IOOperationType:
        return tr("Operation Type");
    case IOSize:
    case MessageSize:
        return tr("Size");
    case MessageType:
        return tr("Type");
    case MessageTag:
        return tr("Tag");
    case ProcessName:
        return tr("Process Name");
    default:
        return {};
    }
}

QString FilterSettings::ruleTestText(int test)
{
    switch (test) {
    case IsGreaterThan:
        return tr("is greater than");
    case IsLessThan:
        return tr("is less than");
    case Contains:
        return tr("contains");
    case DoesNotContain:
        return tr("does not contain");
    case IsEqualTo:
        return tr("is equal to");
    case IsNotEqualTo:
        return tr("is not equal to");
    case BeginsWith:
        return tr("begins with");
    case EndsWith:
        return tr("ends with");
    case IsInList:
        return tr("is in list");
    case IsNotInList:
        return tr("is not in list");
    case IsInRange:
        return tr("is in range");
    case IsNotInRange:
        return tr("is not in range");
    case MatchesExpression:
        return tr("matches expression");
    default:
        return {};
    }
}

bool FilterSettings::isKnownRuleType(int type)
{
    return !ruleTypeText(type).isEmpty();
}

bool FilterSettings::isPositiveRuleTest(int test)
{
    return std::find(positiveRuleTests.cbegin(), positiveRuleTests.cend(), test) != positiveRuleTests.cend();
}

bool FilterSettings::isNegatedRuleTest(int test)
{
    return std::find(negatedRuleTests.cbegin(), negatedRuleTests.cend(), test) != negatedRuleTests.cend();
}

std::optional<bool> FilterSettings::applyRuleTest(int test, bool directMatch)
{
    if (isPositiveRuleTest(test))
        return directMatch;
    if (isNegatedRuleTest(test))
        return !directMatch;
    return std::nullopt;
}

FilterSettings::Combination FilterSettings::combination(const QVariantHash& filter)
{
    return filter.value(typeKey) == QVariant(0) ? AllRules : AnyRule;
}

bool FilterSettings::refusedForRuleCount(const QVariantHash& filter)
{
    return overRuleCap(filter);
}

bool FilterSettings::stringRuleTestMatches(const QString& text, const QString& pattern, RuleTest test)
{
    switch (test) {
    case Contains:
    case DoesNotContain:
        return text.contains(pattern, Qt::CaseInsensitive);
    case IsEqualTo:
    case IsNotEqualTo:
        return text.compare(pattern, Qt::CaseInsensitive) == 0;
    case BeginsWith:
        return text.startsWith(pattern, Qt::CaseInsensitive);
    case EndsWith:
        return text.endsWith(pattern, Qt::CaseInsensitive);
    default:
        qDebug() << "Invalid rule test for string matching";
        return false;
    }
}

std::vector<location_t> FilterSettings::convertDataSizeSelection(RuleTest test, const QVariant& value)
{
    if (test == MatchesExpression)
        return utils::parseDataSizeList(value.toString());
    const std::optional<std::uint64_t> size = utils::parseDataSize(value.toString().toStdString());
    if (!size)
        return everySize();
    const location_t n = *size;
    switch (test) {
    case IsGreaterThan:
        // Nothing is greater than the largest size.
        return n == largestSize ? std::vector<location_t>() : std::vector<location_t> { n + 1, largestSize };
    case IsLessThan:
        // Nothing is less than 0.
        return n == 0 ? std::vector<location_t>() : std::vector<location_t> { 0, n - 1 };
    case IsEqualTo:
        return { n, n };
    case IsNotEqualTo:
        return CompressedSet<location_t>::fromTupleList({ n, n }).complement().toTupleList();
    default:
        qDebug() << "Invalid rule test for size filter. Will ignore it.";
        return everySize();
    }
}

std::pair<FilterSettings::RuleTest, QVariant> FilterSettings::sanitizeDataSizeRule(RuleTest test, const QVariant& value)
{
    if (utils::holdsList(value) || !value.canConvert<QString>())
        return { test, QString() };
    const bool isSize = utils::parseDataSize(value.toString().toStdString()).has_value();
    switch (test) {
    case IsGreaterThan:
    case IsEqualTo:
    case IsNotEqualTo:
        return { test, isSize ? value : QVariant::fromValue<qulonglong>(0) };
    case IsLessThan:
        return { test, isSize ? value : QVariant::fromValue<qulonglong>(largestSize) };
    default:
        return { MatchesExpression, value };
    }
}

QList<QVariantHash> FilterSettings::evaluatedRules(const QVariantHash& filter) const
{
    QList<QVariantHash> rules;
    for (const QVariant& rule : utils::fromVariant<QVariantList>(filter.value(rulesKey))) {
        if (!isOwnRule(rule)) {
            qDebug() << "Skipping rule of type" << ruleTypeOf(rule) << "that this filter kind does not evaluate";
            continue;
        }
        rules.append(rule.toHash());
    }
    return rules;
}

QVariant FilterSettings::takeOldSelection()
{
    return std::exchange(m_oldSelection, QVariant());
}

std::optional<QVariantHash> FilterSettings::activeFilterAfterConversion(const ContextData& context)
{
    if (m_oldSelection.isValid()) {
        convertOldToNewSettings(context);
        m_oldSelection = QVariant();
    }
    const int index = activeFilter(context.traceId);
    if (index == -1)
        return std::nullopt;
    return filter(context.traceId, index);
}

void FilterSettings::appendActiveFilter(const QString& traceId, const QVariantHash& filter)
{
    appendFilter(traceId, filter);
    setActiveFilter(traceId, filterCount(traceId) - 1);
}

bool FilterSettings::isOwnRule(const QVariant& rule) const
{
    const std::optional<QVariantHash> hash = asHash(rule);
    if (!hash)
        return false;
    bool isNumber = false;
    const int type = hash->value(ruleTypeKey).toInt(&isNumber);
    return isNumber && isKnownRuleType(type) && type / 100 == ruleKind();
}
