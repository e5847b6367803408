#pragma once

#include "query/BaseQuery.h"
#include "query/QueryTypes.h"

#include <map>
#include <memory>

// The queries that are sent together; ids count from 0 in the order added.
struct Transaction {
    std::map<query_t, std::unique_ptr<BaseQuery>> queries;
    query_t nextQueryId = 0;

    // Returns the id of the added query, or -1 for a null query.
    query_t addQuery(std::unique_ptr<BaseQuery> query)
    {
        if (!query)
            return -1;
        const query_t id = nextQueryId++;
        queries.emplace(id, std::move(query));
        return id;
    }
};
