#pragma once

#include <cstdint>

// Identifier of one submitted transaction.
using transaction_t = std::uint32_t;
// Identifier of one query within its transaction, from 0.
using query_t = std::int32_t;
