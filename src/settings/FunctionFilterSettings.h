#pragma once

#include "settings/FilterSettings.h"

#include "query/FunctionFilterQueries.h"
#include "query/QueryTypes.h"
#include "query/StateSummaryQuery.h"
#include "query/Transaction.h"

#include <QHash>
#include <QString>
#include <QVariantHash>
#include <QVector>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class FunctionFilterChannel;
class StateNameSettings;
class TraceSession;

// The function filters of the open traces: which functions the displays
// show. Stored in the trace's settings as "FunctionFilters".
//
// The active filter of a trace is evaluated into rules for the analysis
// server and registered there; the displays put the server's id of it into
// their requests. Name, list and call-path rules become sets of function
// ids on the client, "Number of Invocations" rules are decided from a
// function summary of the whole trace, which is asked for first; the other
// rules are tested by the server.
//
// Each stored filter of a trace has a server id, in filter order: -1 while
// none is known. Only the active filter is registered. A registration that
// fails keeps -1 and is reported; the displays then ask without a function
// filter and must not show their data as filtered.
class FunctionFilterSettings : public FilterSettings {
    Q_OBJECT

public:
    // Where the active filter of a trace stands on the server.
    enum class Registration {
        None, // no active filter: requests carry no function filter
        Pending, // sent (or not yet sent); requests wait for the change
        Applied, // registered: requests carry its id
        Failed, // refused or not sent: requests carry no function filter
    };

    FunctionFilterSettings();
    ~FunctionFilterSettings() override;

    QString title() const override;
    QString storageName() const override;
    RuleKind ruleKind() const override;

    // Filters of the current form replace the table (every server id -1);
    // filters of the older form are kept until a trace's context is at
    // hand, and converted by the next restoreSelection.
    void restoreState(const QVariantHash& state) override;
    // Rewrites the older filters of every trace into rules, the names of
    // list rules matched against this context.
    void convertOldToNewSettings(const ContextData& context) override;
    // Matches the function names of a list rule against the trace.
    QVariant sanitizeRule(const ContextData& context, const QVariant& rule) const override;
    void appendFilter(const QString& traceId, const QVariantHash& filter) override;
    // Removes the filter and, when it was registered, its server filter.
    void removeFilter(const QString& traceId, int index) override;

    // The names under which the displays show the functions; may be null,
    // then the trace's own names count. Not owned.
    void setStateNameSettings(const StateNameSettings* names) { m_stateNames = names; }

    // Evaluates the trace's active filter and registers it on the server,
    // replacing the registration the filter had. Without an active filter
    // only functionFilterChanged is emitted.
    void restoreSelection(TraceSession* session);

    // The function ids that a name, list or call-path rule selects in the
    // trace, ascending.
    static QVector<int> effectiveFunctionList(
        const ContextData& context, const StateNameSettings* names, const QVariantHash& rule);

    // One rule of the older form in the current form.
    static QVariantHash convertOldToNewRule(const ContextData& context, const QVariantHash& rule);

    // 0 for index -1, the stored id (-1: none known) otherwise; -1 with a
    // message for an index the trace lacks.
    int serverFilterId(const QString& traceId, int index) const;
    int currentServerFilterId(const QString& traceId) const;
    Registration registration(const QString& traceId) const;
    // The function filter id for a display's request: 0 for none, nothing
    // while the registration is pending.
    std::optional<std::uint32_t> requestFilterId(const QString& traceId) const;
    // Logs when filters and server ids are out of step.
    void checkConsistency(const QString& traceId) const;

    // The receipts of the requests sent through a trace's channel.
    void receiveAddFunctionFilter(FunctionFilterChannel& channel, const AddFunctionFilterData& data);
    void receiveRemoveFunctionFilter(FunctionFilterChannel& channel, const RemoveFunctionFilterData& data);
    void receiveFunctionSummary(FunctionFilterChannel& channel, StateSummaryData&& data);

signals:
    // The trace's function filter, or its server id, changed: requests that
    // take a function filter are to be made again.
    void functionFilterChanged(TraceSession* session);
    // The trace's active filter could not be registered.
    void registrationFailed(TraceSession* session, const QString& message);

private:
    struct PendingFilterTransaction {
        // The filter that the transaction registers; -1 for none, -2 for a
        // filter removed while the transaction was under way.
        int filterIndex = -1;
        // Replies still to come.
        int outstanding = 1;
    };
    struct RegistrationError {
        int filterIndex = -1;
        QString message;
    };
    using PendingKey = std::pair<const FunctionFilterChannel*, transaction_t>;

    FunctionFilterChannel& channel(TraceSession& session);
    FunctionFilterChannel* channelOf(const QString& traceId);
    void forgetSession(TraceSession* session);
    // Adds the rule to the query; false when it contributes nothing. Sets
    // needsSummary when the trace's function summary must be asked first.
    bool addRule(
        AddFunctionFilterQuery& query, const ContextData& context, const QVariantHash& rule, bool& needsSummary) const;
    void requestFunctionSummary(FunctionFilterChannel& channel);
    void submitRemoval(FunctionFilterChannel& channel, std::uint32_t serverId);
    std::optional<transaction_t> submit(FunctionFilterChannel& channel, Transaction&& transaction, int filterIndex);
    // The pending entry of a reply, with the receipt counted; null (after a
    // message) for a transaction this object does not wait for.
    std::optional<PendingFilterTransaction> takeReceipt(FunctionFilterChannel& channel, const BaseQueryData& data);
    void reportFailure(TraceSession& session, int filterIndex, const QString& message);

    std::map<PendingKey, PendingFilterTransaction> m_pendingTransactions;
    QHash<QString, QVector<int>> m_clientToServerFilterId;
    // Per trace: the latest registration sent; an earlier one whose reply
    // comes later is superseded and its server filter removed again.
    std::map<const FunctionFilterChannel*, transaction_t> m_latestRegistration;
    QHash<QString, RegistrationError> m_registrationErrors;
    // Per trace: the invocation count of each function, once asked for.
    QHash<QString, std::map<int, std::uint64_t>> m_functionSummaries;
    // Per trace id, the filters of the older form, not yet converted.
    QVariantHash m_legacySettings;
    const StateNameSettings* m_stateNames = nullptr;
    std::map<TraceSession*, std::unique_ptr<FunctionFilterChannel>> m_channels;
};
