#pragma once

#include "query/BatchedQueryManager.h"

#include <functional>
#include <utility>
#include <vector>

// One request at a time in its own transaction, its one reply handed to a
// handler. Requests are never cancelled by later ones.
template <typename Query> class QueryManager : public BatchedQueryManager<Query> {
public:
    using Data = typename BatchedQueryManager<Query>::Data;
    using Request = typename BatchedQueryManager<Query>::Request;
    using Handler = std::function<void(Data)>;

    using BatchedQueryManager<Query>::BatchedQueryManager;

    // The handler runs once with the reply, successful or not, unless the
    // request could not be sent or the manager is destroyed first. An empty
    // handler is refused with std::bad_function_call.
    void request(Request request, Handler handler)
    {
        if (!handler)
            throw std::bad_function_call();
        std::vector<Request> requests;
        requests.push_back(std::move(request));
        this->submitBatch(std::move(requests), [handler = std::move(handler)](std::vector<Data> replies) {
            if (replies.size() == 1)
                handler(std::move(replies.front()));
        });
    }
};
