#pragma once

#include "query/ErrorData.h"
#include "query/QueryTypes.h"

#include <QString>

// The decoded reply of a query: its error part, whether it succeeded, which
// query of which transaction it answers and the seconds the server spent on
// it (0 when the reply says nothing or came from the cache).
class BaseQueryData : public ErrorData {
public:
    BaseQueryData() = default;
    BaseQueryData(const BaseQueryData&) = default;
    BaseQueryData& operator=(const BaseQueryData&) = default;
    BaseQueryData(BaseQueryData&&) = default;
    BaseQueryData& operator=(BaseQueryData&&) = default;
    virtual ~BaseQueryData() = default;

    // Three lines, each ended by a line feed: "success : " true or false,
    // "error   : " the text of the error type, "message : " the message.
    virtual QString printResult() const;

    // Copies the reply header fields from another data object.
    void setHeader(const BaseQueryData& header);

    bool success = false;
    query_t queryId = 0;
    transaction_t transactionId = 0;
    double duration = 0.0;
};
