#pragma once

#include "rpc/Channel.h"
#include "rpc/RpcRequest.h"

#include <msgpack.hpp>

// Channels, priorities and request modes as msgpack-c values, for RPC
// arguments and results that carry them. Kept apart from their own headers,
// which most of the tree includes without packing any of them.
MSGPACK_ADD_ENUM(intercom::Channel);
MSGPACK_ADD_ENUM(intercom::Priority);
MSGPACK_ADD_ENUM(intercom::RpcRequest::Mode);
