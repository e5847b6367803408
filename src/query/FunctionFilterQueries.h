#pragma once

#include "query/BaseQuery.h"
#include "query/ReceiverInterface.h"

#include "serialization/Command.h"
#include "serialization/WorkerFunctionMessages.h"

#include <cstdint>
#include <vector>

// The reply to installing a function filter: the server's id for it (0
// until a successful reply came).
struct AddFunctionFilterData : public BaseQueryData {
    std::uint32_t filterId = 0;
};

// Command 322: installs a function filter built from rules on the server.
class AddFunctionFilterQuery : public BaseQuery {
public:
    static constexpr std::uint32_t command = Ctp::ADD_FUNCTION_FILTER;
    using Receiver = ReceiverInterface<AddFunctionFilterData, command>;

    explicit AddFunctionFilterQuery(Receiver* receiver);

    // 1 joins the rules by "and", anything else by "or".
    void setOperator(int op) { m_request.op = op; }
    // Selects the functions (or, with group set, function groups) of ids.
    void addRule(const std::vector<int>& ids, bool negate, bool group);
    void addRule(bool negate, double value);
    void addInvocationsPerProcessRule(std::int64_t threshold, bool negate);
    void addCallLevelRule(std::int64_t level, bool negate);
    void addCycleNumberRule(std::int64_t number, bool negate);
    void addInstrumentationsRule(bool flag);

    const Ctp::FunctionFilter::AddFilterRequest& request() const { return m_request; }

    UniParListC writeRequest(bool compress) const override;
    void receiveReply(const UniParListC& reply, const BaseQueryData& header) override;

private:
    void append(std::int32_t type, bool negate, double value, CompressedSet<int> ids = {});

    Receiver* m_receiver;
    Ctp::FunctionFilter::AddFilterRequest m_request;
};

using RemoveFunctionFilterData = BaseQueryData;

// Command 323: removes a function filter by its server id. Always written
// as a plain list; the reply carries no record.
class RemoveFunctionFilterQuery : public BaseQuery {
public:
    static constexpr std::uint32_t command = Ctp::REMOVE_FUNCTION_FILTER;
    using Receiver = ReceiverInterface<RemoveFunctionFilterData, command>;

    RemoveFunctionFilterQuery(Receiver* receiver, std::uint32_t filterId);

    UniParListC writeRequest(bool compress) const override;
    void receiveReply(const UniParListC& reply, const BaseQueryData& header) override;

private:
    Receiver* m_receiver;
    std::uint32_t m_filterId;
};
