#include "settings/FunctionFilterChannel.h"

#include "settings/FunctionFilterSettings.h"
#include "shared/TraceSession.h"

FunctionFilterChannel::FunctionFilterChannel(FunctionFilterSettings& settings, TraceSession& session)
    : m_settings(settings)
    , m_session(session)
{
    AddFunctionFilterQuery::Receiver::setTransactionManager(&m_manager);
    RemoveFunctionFilterQuery::Receiver::setTransactionManager(&m_manager);
    StateSummaryQuery::Receiver::setTransactionManager(&m_manager);
    m_session.registerTransactionManager(&m_manager);
}

FunctionFilterChannel::~FunctionFilterChannel() = default;

void FunctionFilterChannel::receive(AddFunctionFilterData&& data)
{
    m_settings.receiveAddFunctionFilter(*this, data);
}

void FunctionFilterChannel::receive(RemoveFunctionFilterData&& data)
{
    m_settings.receiveRemoveFunctionFilter(*this, data);
}

void FunctionFilterChannel::receive(StateSummaryData&& data)
{
    m_settings.receiveFunctionSummary(*this, std::move(data));
}
