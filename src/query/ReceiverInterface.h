#pragma once

#include "query/ReceiveGuard.h"
#include "query/ReceiveTracker.h"

#include "serialization/Command.h"

#include <QDebug>

#include <cstdint>
#include <memory>

// Receives the decoded data of one command. A display, model or manager
// derives from one instance per command it asks for and implements the
// virtual receive(); queries deliver through the non-virtual one.
template <typename QueryData, std::uint32_t Command> class ReceiverInterface {
public:
    virtual ~ReceiverInterface() = default;

    // The owner's handler. It gets every reply, successful or not, and moves
    // out whatever it keeps: the data is destroyed when it returns.
    virtual void receive(QueryData&& data) = 0;

    // Delivery: an unsuccessful reply is logged (except for file downloads,
    // whose failures their receiver reports), then handed to the handler
    // inside the receive guard of the transaction manager.
    void receive(std::unique_ptr<QueryData> data)
    {
        if (!data)
            return;
        if constexpr (Command != Ctp::DOWNLOAD_FILE) {
            if (!data->success) {
                qWarning() << "Query" << data->queryId << "from transaction" << data->transactionId
                           << "returned unsuccessful!";
                qWarning().noquote() << data->printResult();
            }
        }
        const ReceiveGuard guard(m_transactionManager, data->transactionId, data->queryId);
        receive(std::move(*data));
    }

    void setTransactionManager(ReceiveTracker* manager) { m_transactionManager = manager; }
    ReceiveTracker* transactionManager() const { return m_transactionManager; }

protected:
    ReceiverInterface() = default;
    ReceiverInterface(const ReceiverInterface&) = default;
    ReceiverInterface& operator=(const ReceiverInterface&) = default;

    // The manager through which the owner submits its queries; not owned.
    ReceiveTracker* m_transactionManager = nullptr;
};
