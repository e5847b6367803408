#pragma once

#include "query/FileTransferQueries.h"
#include "query/QueryManager.h"
#include "shared/TransactionalServerConnection.h"

#include <memory>
#include <utility>

// One question to a server about the type of a file, in flight while its
// waiting window lives. It keeps the connection alive until the answer has
// been used; destroying it cancels the question.
struct PendingFileTypeQuery {
    explicit PendingFileTypeQuery(std::shared_ptr<TransactionalServerConnection> serverConnection)
        : connection(std::move(serverConnection))
        , manager([this](TransactionManager* transactions) { transactions->setConnection(connection); })
    {
    }

    std::shared_ptr<TransactionalServerConnection> connection;
    // Declared last: destroyed first, it cancels while the connection lives.
    QueryManager<FileTypeQuery> manager;
};
