#pragma once

#include "query/FunctionFilterQueries.h"
#include "query/StateSummaryQuery.h"
#include "query/TransactionManager.h"

class FunctionFilterSettings;
class TraceSession;

// The function filter requests of one trace: their own transaction manager
// on the trace's connection, and the receivers that hand each reply back
// with the trace it belongs to. Transaction ids are counted per connection,
// so replies of different traces are told apart by their channel.
class FunctionFilterChannel : public AddFunctionFilterQuery::Receiver,
                              public RemoveFunctionFilterQuery::Receiver,
                              public StateSummaryQuery::Receiver {
public:
    FunctionFilterChannel(FunctionFilterSettings& settings, TraceSession& session);
    ~FunctionFilterChannel() override;

    FunctionFilterChannel(const FunctionFilterChannel&) = delete;
    FunctionFilterChannel& operator=(const FunctionFilterChannel&) = delete;

    TransactionManager& manager() { return m_manager; }
    TraceSession& session() const { return m_session; }

    void receive(AddFunctionFilterData&& data) override;
    void receive(RemoveFunctionFilterData&& data) override;
    void receive(StateSummaryData&& data) override;

private:
    FunctionFilterSettings& m_settings;
    TraceSession& m_session;
    TransactionManager m_manager { TransactionManager::KeepPending };
};
