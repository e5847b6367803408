#include "settings/FunctionFilterSettings.h"

#include "settings/FunctionFilterChannel.h"
#include "settings/NameIdList.h"
#include "settings/StateNameSettings.h"
#include "shared/TraceSession.h"

#include "query/context/ContextData.h"
#include "utils/QtVariantConversion.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const QString ruleTypeKey = QStringLiteral("ruleType");
const QString ruleTestKey = QStringLiteral("ruleTest");
const QString ruleDataKey = QStringLiteral("ruleData");
const QString ruleDataV2Key = QStringLiteral("ruleDataV2");
const QString hasConflictKey = QStringLiteral("hasConflict");
const QString rulesKey = QStringLiteral("rules");

using NameIdPairs = std::vector<std::pair<QString, int>>;

// The function ids of the trace, ascending: every walk over the functions
// gives the same result in every run.
QList<std::int32_t> sortedFunctionIds(const ContextData& context)
{
    QList<std::int32_t> ids = context.states.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString displayName(const ContextData& context, const StateNameSettings* names, std::int32_t id)
{
    return names ? names->stateName(context, id) : context.states.value(id).name;
}

bool isTextTest(int test)
{
    return test >= FilterSettings::Contains && test <= FilterSettings::EndsWith;
}

// A rule's "ruleDataV2" pairs matched against the trace like the names of
// "ruleData"; the pairs keep their stored order. Returns how many went.
int sanitizeNameIdPairs(NameIdPairs& pairs, const ContextData& context)
{
    NameIdPairs kept;
    int dropped = 0;
    for (const auto& [name, id] : pairs) {
        QVariantHash matched;
        dropped += sanitizeNameIdList(matched, QVariantHash { { name, id } }, context.states);
        if (!matched.isEmpty())
            kept.emplace_back(name, matched.value(name).toInt());
    }
    pairs = std::move(kept);
    return dropped;
}

// The rule type of a legacy "filterType"; 0, which no filter evaluates, for
// kinds that have no rule type.
int legacyRuleType(int filterType)
{
    switch (filterType) {
    case 0:
        return FilterSettings::FunctionName;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return FilterSettings::FunctionDuration + filterType - 2;
    default:
        return 0;
    }
}

// A legacy list of function names as the name -> id hash of a list rule.
QVariantHash legacyNameList(const ContextData& context, const QVariantList& states)
{
    QHash<QString, int> names;
    for (const std::int32_t id : sortedFunctionIds(context)) {
        const QString& name = context.states.value(id).name;
        const auto known = names.constFind(name);
        if (known != names.cend()) {
            qDebug() << "[Warning] A function named" << name << "already exists with a different"
                     << "function ID (old:" << *known << ", new:" << id << ")!"
                     << "The loaded function filter settings will most likely be incorrect!";
        }
        names.insert(name, id);
    }
    QVariantHash data;
    for (const QVariant& state : states) {
        if (utils::holdsList(state) || !state.canConvert<QString>()) {
            qDebug() << "Non-string (" << state << ") in function name list encountered! Ignoring it!";
            continue;
        }
        const QString name = state.toString();
        const auto id = names.constFind(name);
        if (id == names.cend()) {
            qDebug() << "Ignoring selected function" << name
                     << "because no such function name is known in the opened trace.";
            continue;
        }
        data.insert(name, *id);
    }
    return data;
}

} // namespace

FunctionFilterSettings::FunctionFilterSettings()
{
    // The signals carry the session, also across queued connections.
    qRegisterMetaType<TraceSession*>();
}

FunctionFilterSettings::~FunctionFilterSettings() = default;

QString FunctionFilterSettings::title() const
{
    return tr("Functions");
}

QString FunctionFilterSettings::storageName() const
{
    return QStringLiteral("FunctionFilters");
}

FilterSettings::RuleKind FunctionFilterSettings::ruleKind() const
{
    return FunctionRules;
}

void FunctionFilterSettings::restoreState(const QVariantHash& state)
{
    for (const QString& legacyKey : { QStringLiteral("functionFilters"), QStringLiteral("FunctionFilters") }) {
        const QVariant legacy = state.value(legacyKey);
        if (legacy.isValid() && legacy.canConvert<QVariantHash>()) {
            m_legacySettings = legacy.toHash();
            return;
        }
    }
    if (state.isEmpty())
        return;
    FilterSettings::restoreState(state);
    m_clientToServerFilterId.clear();
    for (const QString& traceId : traceIds())
        m_clientToServerFilterId.insert(traceId, QVector<int>(filterCount(traceId), -1));
}

void FunctionFilterSettings::convertOldToNewSettings(const ContextData& context)
{
    QStringList traces = m_legacySettings.keys();
    traces.sort();
    for (const QString& traceId : traces) {
        const QVariant value = m_legacySettings.value(traceId);
        if (!value.canConvert<QVariantHash>())
            continue;
        const QVariantHash legacy = value.toHash();
        const QVariant stored = legacy.value("filter");
        if (!stored.isValid() || !utils::holdsList(stored))
            continue;
        bool activeIsInt = false;
        const int storedActive = legacy.value("activeFilter").toInt(&activeIsInt);
        while (filterCount(traceId) > 0)
            FilterSettings::removeFilter(traceId, filterCount(traceId) - 1);

        // The active filter follows its position past the filters that
        // cannot be converted; when it is one of them, none is active.
        int active = -1;
        const QVariantList filters = stored.toList();
        for (qsizetype i = 0; i < filters.size(); ++i) {
            const QVariant& element = filters[i];
            const QVariantHash filter = element.canConvert<QVariantHash>() ? element.toHash() : QVariantHash();
            const QVariant rules = filter.value(rulesKey);
            if (filter.isEmpty() || !utils::holdsList(rules) || refusedForRuleCount(filter))
                continue;
            QVariantList converted;
            for (const QVariant& rule : rules.toList()) {
                const QVariantHash h = rule.canConvert<QVariantHash>() ? rule.toHash() : QVariantHash();
                if (h.contains("filterType") && h.contains("filterRule"))
                    converted.append(convertOldToNewRule(context, h));
            }
            QVariantHash result = filter;
            result.insert(rulesKey, converted);
            if (activeIsInt && i == storedActive)
                active = filterCount(traceId);
            FilterSettings::appendFilter(traceId, result);
        }
        setActiveFilter(traceId, active);
        m_clientToServerFilterId.insert(traceId, QVector<int>(filterCount(traceId), -1));
    }
    m_legacySettings.clear();
}

QVariantHash FunctionFilterSettings::convertOldToNewRule(const ContextData& context, const QVariantHash& rule)
{
    const int type = legacyRuleType(rule.value("filterType").toInt());
    const int test = rule.value("filterRule").toInt();
    QVariantHash result { { ruleTypeKey, type }, { ruleTestKey, test } };
    if (type == FunctionDuration) {
        result.insert(
            ruleDataKey, QVariantHash { { "value", rule.value("value") }, { "unit", rule.value("timeMetric") } });
    } else if (test == IsGreaterThan || test == IsLessThan) {
        result.insert(ruleDataKey, rule.value("number"));
    } else if (test == IsInList) {
        const QVariant states = rule.value("states");
        if (states.isValid() && utils::holdsList(states))
            result.insert(ruleDataKey, legacyNameList(context, states.toList()));
    } else {
        result.insert(ruleDataKey, rule.value("value"));
    }
    return result;
}

QVariant FunctionFilterSettings::sanitizeRule(const ContextData& context, const QVariant& rule) const
{
    if (!rule.canConvert<QVariantHash>())
        return rule;
    QVariantHash h = rule.toHash();
    bool typeIsInt = false;
    bool testIsInt = false;
    const int type = h.value(ruleTypeKey).toInt(&typeIsInt);
    const int test = h.value(ruleTestKey).toInt(&testIsInt);
    const QVariant data = h.value(ruleDataKey);
    if (!typeIsInt || !testIsInt || !(data.canConvert<QVariantList>() || data.canConvert<QVariantHash>()))
        return rule;
    if (test != IsInList && test != IsNotInList)
        return rule;
    if (type != FunctionName) {
        qDebug() << "Unknown rule type" << type
                 << "with a list rule test encountered. Won't clean it, will keep it as it is!";
        return h;
    }
    h = sanitizeNameIdRule(h, context.states);
    // The pairs are what the evaluation reads first, so they are matched
    // against the trace too; else the rule would keep another trace's ids.
    if (h.contains(ruleDataV2Key)) {
        NameIdPairs pairs = utils::fromVariant<NameIdPairs>(h.value(ruleDataV2Key));
        if (sanitizeNameIdPairs(pairs, context) > 0)
            h.insert(hasConflictKey, true);
        h.insert(ruleDataV2Key, utils::toVariant(pairs));
    }
    return h;
}

void FunctionFilterSettings::appendFilter(const QString& traceId, const QVariantHash& filter)
{
    FilterSettings::appendFilter(traceId, filter);
    m_clientToServerFilterId[traceId].append(-1);
    checkConsistency(traceId);
}

void FunctionFilterSettings::removeFilter(const QString& traceId, int index)
{
    const int before = filterCount(traceId);
    FilterSettings::removeFilter(traceId, index);
    if (filterCount(traceId) == before)
        return;
    const auto found = m_clientToServerFilterId.find(traceId);
    if (found == m_clientToServerFilterId.end()) {
        qDebug() << "filter ID" << index << "does not exist for traceDb UUID:" << traceId;
        return;
    }
    if (index < 0 || index >= found->size()) {
        qDebug() << "No corresponding server filter ID was found for filter ID" << index;
        return;
    }
    const int id = found->at(index);
    found->removeAt(index);

    // Whatever is under way for the later filters follows them; a reply
    // for the removed one finds no filter and is taken back on the server.
    FunctionFilterChannel* channel = channelOf(traceId);
    for (auto& [key, entry] : m_pendingTransactions) {
        if (key.first != channel || entry.filterIndex < 0)
            continue;
        if (entry.filterIndex == index)
            entry.filterIndex = -2;
        else if (entry.filterIndex > index)
            --entry.filterIndex;
    }
    if (const auto error = m_registrationErrors.find(traceId); error != m_registrationErrors.end()) {
        if (error->filterIndex == index)
            m_registrationErrors.erase(error);
        else if (error->filterIndex > index)
            --error->filterIndex;
    }

    if (id <= 0) {
        qDebug() << "The found server filter ID" << id << "is invalid!";
    } else if (channel) {
        emit functionFilterChanged(&channel->session());
        submitRemoval(*channel, std::uint32_t(id));
    }
    checkConsistency(traceId);
}

QVector<int> FunctionFilterSettings::effectiveFunctionList(
    const ContextData& context, const StateNameSettings* names, const QVariantHash& rule)
{
    const int test = rule.value(ruleTestKey).toInt();
    QVector<int> ids;
    if (test == IsInList || test == IsNotInList) {
        if (rule.contains(ruleDataV2Key)) {
            for (const auto& [name, id] : utils::fromVariant<NameIdPairs>(rule.value(ruleDataV2Key)))
                ids.append(id);
        } else if (rule.contains(ruleDataKey)) {
            const QVariantHash data = rule.value(ruleDataKey).toHash();
            for (auto it = data.cbegin(); it != data.cend(); ++it)
                ids.append(it.value().toInt());
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }
    if (!isTextTest(test)) {
        qDebug() << "invalid rule test" << test;
        return ids;
    }
    const QString pattern = rule.value(ruleDataKey).toString().toLower();
    for (const std::int32_t id : sortedFunctionIds(context)) {
        const bool matched
            = stringRuleTestMatches(displayName(context, names, id), pattern, static_cast<RuleTest>(test));
        if (applyRuleTest(test, matched).value_or(false))
            ids.append(id);
    }
    return ids;
}

void FunctionFilterSettings::restoreSelection(TraceSession* session)
{
    if (!session) {
        qDebug() << "called with traceDb being nullptr!";
        return;
    }
    const ContextData& context = session->context();
    if (!m_legacySettings.isEmpty())
        convertOldToNewSettings(context);
    const QString& traceId = context.traceId;
    FunctionFilterChannel& channel = this->channel(*session);
    m_registrationErrors.remove(traceId);
    const int active = activeFilter(traceId);
    if (active == -1) {
        // A registration still under way is no longer wanted.
        m_latestRegistration.erase(&channel);
        emit functionFilterChanged(session);
        return;
    }

    // The filter's old registration goes first: from now on the displays
    // wait for the new one, even while a function summary is asked for.
    const int oldId = serverFilterId(traceId, active);
    const auto ids = m_clientToServerFilterId.find(traceId);
    if (ids != m_clientToServerFilterId.end() && active < ids->size())
        (*ids)[active] = -1;
    Transaction transaction;
    if (oldId > 0)
        transaction.addQuery(std::make_unique<RemoveFunctionFilterQuery>(&channel, std::uint32_t(oldId)));

    const QVariantHash filter = this->filter(traceId, active);
    auto add = std::make_unique<AddFunctionFilterQuery>(&channel);
    // The server's conditions say which calls to hide, so the rules that
    // must all hold to show a call are joined by "or" (0) there, and by
    // "and" (1) when one of them suffices.
    add->setOperator(combination(filter) == AnyRule ? 1 : 0);
    int added = 0;
    for (const QVariantHash& rule : evaluatedRules(filter)) {
        bool needsSummary = false;
        if (addRule(*add, context, rule, needsSummary))
            ++added;
        if (needsSummary) {
            // Everything is evaluated again when the summary is in.
            m_latestRegistration.erase(&channel);
            submit(channel, std::move(transaction), -1);
            requestFunctionSummary(channel);
            return;
        }
    }

    if (added > 0) {
        transaction.addQuery(std::move(add));
    } else {
        qDebug() << "The active function filter" << active << "has no rule that can be evaluated; none is active now";
        setActiveFilter(traceId, -1);
        m_latestRegistration.erase(&channel);
        emit functionFilterChanged(session);
    }
    const bool registers = added > 0;
    const std::optional<transaction_t> sent = submit(channel, std::move(transaction), registers ? active : -1);
    if (!registers)
        return;
    if (sent) {
        m_latestRegistration[&channel] = *sent;
    } else {
        m_latestRegistration.erase(&channel);
        reportFailure(*session, active, tr("The function filter could not be sent: the trace has no connection."));
        emit functionFilterChanged(session);
    }
}

bool FunctionFilterSettings::addRule(
    AddFunctionFilterQuery& query, const ContextData& context, const QVariantHash& rule, bool& needsSummary) const
{
    const int type = rule.value(ruleTypeKey).toInt();
    const int test = rule.value(ruleTestKey).toInt();
    const QVariant data = rule.value(ruleDataKey);
    switch (type) {
    case FunctionName: {
        const QVector<int> ids = effectiveFunctionList(context, m_stateNames, rule);
        query.addRule(std::vector<int>(ids.cbegin(), ids.cend()), test != IsNotInList, false);
        return true;
    }
    case FunctionDuration: {
        const QVariantHash duration = data.toHash();
        bool valueOk = false;
        bool unitOk = false;
        const double value = duration.value("value").toString().toDouble(&valueOk);
        const double unit = duration.value("unit").toDouble(&unitOk);
        const double ticks = value / unit;
        // A unit of 0 would send an infinite or undefined duration.
        if (!valueOk || !unitOk || !(unit > 0.0) || !std::isfinite(ticks)) {
            qDebug() << "Ignoring a duration rule with the value" << duration.value("value") << "and the unit"
                     << duration.value("unit");
            return false;
        }
        query.addRule(test == IsLessThan, ticks);
        return true;
    }
    case FunctionInvocations: {
        const auto summary = m_functionSummaries.constFind(context.traceId);
        if (summary == m_functionSummaries.cend()) {
            needsSummary = true;
            return false;
        }
        const auto threshold = std::uint64_t(std::max(0, data.toInt()));
        std::vector<int> ids;
        for (const auto& [id, invocations] : *summary) {
            if ((test == IsGreaterThan && invocations > threshold) || (test == IsLessThan && invocations < threshold))
                ids.push_back(id);
        }
        query.addRule(ids, true, false);
        return true;
    }
    case FunctionInvocationsPerProcess:
        query.addInvocationsPerProcessRule(data.toInt(), test == IsLessThan);
        return true;
    case FunctionCallPath: {
        QVariantHash contains = rule;
        contains.insert(ruleTestKey, int(Contains));
        const QVector<int> ids = effectiveFunctionList(context, m_stateNames, contains);
        query.addRule(std::vector<int>(ids.cbegin(), ids.cend()), test == Contains, true);
        return true;
    }
    case FunctionCallLevel:
        query.addCallLevelRule(data.toInt(), test == IsLessThan);
        return true;
    case FunctionCycleNumber:
        query.addCycleNumberRule(data.toInt(), test == IsGreaterThan);
        return true;
    case FunctionInstrumentations:
        query.addInstrumentationsRule(true);
        return true;
    default:
        qDebug() << "Invalid rule type" << type << "encountered! Ignoring this rule.";
        return false;
    }
}

int FunctionFilterSettings::serverFilterId(const QString& traceId, int index) const
{
    if (index == -1)
        return 0;
    const auto found = m_clientToServerFilterId.constFind(traceId);
    if (found != m_clientToServerFilterId.cend() && index >= 0 && index < found->size())
        return found->at(index);
    const qsizetype last = found == m_clientToServerFilterId.cend() ? -1 : found->size() - 1;
    qDebug() << "The requested filter" << index << "does not exist on the server (max filter ID:" << last << ")";
    return -1;
}

int FunctionFilterSettings::currentServerFilterId(const QString& traceId) const
{
    return serverFilterId(traceId, activeFilter(traceId));
}

FunctionFilterSettings::Registration FunctionFilterSettings::registration(const QString& traceId) const
{
    const int active = activeFilter(traceId);
    if (active == -1)
        return Registration::None;
    if (serverFilterId(traceId, active) > 0)
        return Registration::Applied;
    const auto error = m_registrationErrors.constFind(traceId);
    if (error != m_registrationErrors.cend() && error->filterIndex == active)
        return Registration::Failed;
    return Registration::Pending;
}

std::optional<std::uint32_t> FunctionFilterSettings::requestFilterId(const QString& traceId) const
{
    switch (registration(traceId)) {
    case Registration::Applied:
        return std::uint32_t(currentServerFilterId(traceId));
    case Registration::Pending:
        return std::nullopt;
    case Registration::None:
    case Registration::Failed:
        break;
    }
    return 0;
}

void FunctionFilterSettings::checkConsistency(const QString& traceId) const
{
    const int count = filterCount(traceId);
    const qsizetype ids = m_clientToServerFilterId.value(traceId).size();
    if (count == ids)
        return;
    qDebug() << "Number of local filters and server filter IDs do not match!";
    qDebug() << "  filterCount( traceId =" << traceId << ") =" << count;
    qDebug() << "  m_clientToServerFilterId[ traceId =" << traceId << "].size() =" << ids;
}

void FunctionFilterSettings::receiveAddFunctionFilter(FunctionFilterChannel& channel, const AddFunctionFilterData& data)
{
    const std::optional<PendingFilterTransaction> entry = takeReceipt(channel, data);
    if (!entry)
        return;
    TraceSession& session = channel.session();
    const QString& traceId = session.context().traceId;
    const auto latest = m_latestRegistration.find(&channel);
    const bool current = latest != m_latestRegistration.end() && latest->second == data.transactionId;
    if (current)
        m_latestRegistration.erase(latest);
    const auto ids = m_clientToServerFilterId.find(traceId);
    const bool fits
        = ids != m_clientToServerFilterId.end() && entry->filterIndex >= 0 && entry->filterIndex < ids->size();
    const bool usableId = data.filterId > 0 && data.filterId <= std::uint32_t(std::numeric_limits<int>::max());
    if (!current || !fits) {
        // Superseded, or its filter is gone: the server need not keep it.
        if (data.success && usableId)
            submitRemoval(channel, data.filterId);
        return;
    }
    if (!data.success || !usableId) {
        const QString message = data.success ? tr("The server answered without a usable filter id.")
                                             : QString::fromStdString(data.message);
        reportFailure(session, entry->filterIndex, message);
        emit functionFilterChanged(&session);
        return;
    }
    (*ids)[entry->filterIndex] = int(data.filterId);
    emit functionFilterChanged(&session);
}

void FunctionFilterSettings::receiveRemoveFunctionFilter(
    FunctionFilterChannel& channel, const RemoveFunctionFilterData& data)
{
    if (takeReceipt(channel, data) && !data.success)
        qDebug() << "A function filter could not be removed from the server:" << QString::fromStdString(data.message);
}

void FunctionFilterSettings::receiveFunctionSummary(FunctionFilterChannel& channel, StateSummaryData&& data)
{
    if (!takeReceipt(channel, data))
        return;
    TraceSession& session = channel.session();
    if (!data.success) {
        // Without the counts the rules would select nothing, which hides
        // every function; the filter is reported as not applied instead.
        reportFailure(session, activeFilter(session.context().traceId),
            tr("The function summary for the \"Number of Invocations\" rules could not be read: %1")
                .arg(QString::fromStdString(data.message)));
        emit functionFilterChanged(&session);
        return;
    }
    std::map<int, std::uint64_t>& counts = m_functionSummaries[session.context().traceId];
    counts.clear();
    for (const auto& [id, statistics] : data.summaries)
        counts[id] = statistics.invocations;
    restoreSelection(&session);
}

FunctionFilterChannel& FunctionFilterSettings::channel(TraceSession& session)
{
    std::unique_ptr<FunctionFilterChannel>& slot = m_channels[&session];
    if (!slot) {
        slot = std::make_unique<FunctionFilterChannel>(*this, session);
        connect(&session, &QObject::destroyed, this, [this, gone = &session] { forgetSession(gone); });
    }
    return *slot;
}

FunctionFilterChannel* FunctionFilterSettings::channelOf(const QString& traceId)
{
    for (const auto& [session, channel] : m_channels) {
        if (session->context().traceId == traceId)
            return channel.get();
    }
    return nullptr;
}

void FunctionFilterSettings::forgetSession(TraceSession* session)
{
    const auto found = m_channels.find(session);
    if (found == m_channels.end())
        return;
    const FunctionFilterChannel* gone = found->second.get();
    std::erase_if(m_pendingTransactions, [gone](const auto& entry) { return entry.first.first == gone; });
    m_latestRegistration.erase(gone);
    m_channels.erase(found);
}

void FunctionFilterSettings::requestFunctionSummary(FunctionFilterChannel& channel)
{
    const ContextData& context = channel.session().context();
    Ctp::StateSummary::ClientRequest request;
    request.startTime = context.startTime;
    request.stopTime = context.stopTime;
    Transaction transaction;
    transaction.addQuery(std::make_unique<StateSummaryQuery>(&channel, request));
    if (!submit(channel, std::move(transaction), -1)) {
        reportFailure(channel.session(), activeFilter(context.traceId),
            tr("The function summary could not be asked for: the trace has no connection."));
        emit functionFilterChanged(&channel.session());
    }
}

void FunctionFilterSettings::submitRemoval(FunctionFilterChannel& channel, std::uint32_t serverId)
{
    Transaction transaction;
    transaction.addQuery(std::make_unique<RemoveFunctionFilterQuery>(&channel, serverId));
    submit(channel, std::move(transaction), -1);
}

std::optional<transaction_t> FunctionFilterSettings::submit(
    FunctionFilterChannel& channel, Transaction&& transaction, int filterIndex)
{
    const auto queries = int(transaction.queries.size());
    const std::optional<transaction_t> sent = channel.manager().submitTransaction(std::move(transaction));
    if (sent)
        m_pendingTransactions[{ &channel, *sent }] = { filterIndex, queries };
    return sent;
}

std::optional<FunctionFilterSettings::PendingFilterTransaction> FunctionFilterSettings::takeReceipt(
    FunctionFilterChannel& channel, const BaseQueryData& data)
{
    const auto found = m_pendingTransactions.find({ &channel, data.transactionId });
    if (found == m_pendingTransactions.end()) {
        qDebug() << "transactionId" << data.transactionId << "not found!";
        return std::nullopt;
    }
    const PendingFilterTransaction entry = found->second;
    if (--found->second.outstanding <= 0)
        m_pendingTransactions.erase(found);
    return entry;
}

void FunctionFilterSettings::reportFailure(TraceSession& session, int filterIndex, const QString& message)
{
    m_registrationErrors.insert(session.context().traceId, { filterIndex, message });
    qWarning().noquote() << "The function filter could not be registered on the server:" << message;
    emit registrationFailed(&session, message);
}
