#pragma once

#include "query/BaseQueryData.h"

#include "serialization/UniParListC.h"

// A client query: writes one request list and reads the reply to it.
class BaseQuery {
public:
    virtual ~BaseQuery() = default;

    // The request list: version 3.0.0 with compressed values when compress
    // is true, else 2.0.0.
    virtual UniParListC writeRequest(bool compress) const = 0;

    // Decodes the reply and hands it to the receiver. header carries the
    // reply's status, error, query and transaction ids and server time.
    virtual void receiveReply(const UniParListC& reply, const BaseQueryData& header) = 0;

    // Whether the reply may be answered from and stored in the reply cache.
    virtual bool isCacheable() const { return false; }

    // Set by the connection when the query's transaction is cancelled; its
    // reply is then dropped.
    bool isCancelled() const { return m_cancelled; }
    void setCancelled(bool cancelled) { m_cancelled = cancelled; }

    // False once a reply could not be read; the connection then keeps that
    // reply out of the reply cache.
    bool replyReadable() const { return m_replyReadable; }

protected:
    BaseQuery() = default;
    BaseQuery(const BaseQuery&) = default;
    BaseQuery& operator=(const BaseQuery&) = default;

    void setReplyReadable(bool readable) { m_replyReadable = readable; }

private:
    bool m_cancelled = false;
    bool m_replyReadable = true;
};
