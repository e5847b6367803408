#pragma once

// Tables of hostile requests to the analysis handlers, and the one check
// every such table runs: each request gets exactly one reply, of the kind
// its row says, and the session goes on answering sound requests without
// having sized anything from the hostile numbers.

#include "AnalysisTestSupport.h"

#include "serialization/CtpError.h"
#include "serialization/Envelope.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace analysistest {

// Builds a request for the query reference given.
using MakeRequest = std::function<UniParListC(std::int32_t queryRef)>;
// Packs one msgpack value.
using PackValue = std::function<void(msgpack::packer<msgpack::sbuffer>&)>;

// In a row's error: an error reply of whatever type the workers give.
inline constexpr Ctp::Error::Type anyError = -1;

struct Hostile {
    Hostile(std::string name, MakeRequest make, std::optional<Ctp::Error::Type> error, std::string text = {})
        : name(std::move(name))
        , make(std::move(make))
        , error(error)
        , text(std::move(text))
    {
    }

    std::string name;
    MakeRequest make;
    // The error type of the one reply; nothing: a normal reply.
    std::optional<Ctp::Error::Type> error;
    // The start of the error text, when it matters.
    std::string text;
};

// The request of command with this record as its payload.
template <typename Request> MakeRequest with(std::uint32_t command, Request request)
{
    return [command, request](std::int32_t queryRef) { return clientRequest(command, queryRef, request); };
}

template <typename Request, typename Change> Request changed(Request request, Change change)
{
    change(request);
    return request;
}

// The request of command whose payload is the value write packs.
inline MakeRequest raw(std::uint32_t command, PackValue write)
{
    return [command, write](std::int32_t queryRef) { return rawRequest(command, queryRef, write); };
}

// The request of command without a payload.
inline MakeRequest withoutPayload(std::uint32_t command)
{
    return [command](std::int32_t queryRef) {
        UniParListC list(UniParListC::compressedVersion);
        list.insert(Ctp::RequestKey::Command, command);
        list.insert(Ctp::RequestKey::QueryReference, queryRef);
        return list;
    };
}

// The request of command whose payload is a map of key alone, its value the
// one write packs.
inline MakeRequest oneKey(std::uint32_t command, std::string key, PackValue write)
{
    return raw(command, [key, write](msgpack::packer<msgpack::sbuffer>& pk) {
        pk.pack_map(1);
        pk.pack(key);
        write(pk);
    });
}

// Keys of a command's payload; label starts the names of their rows.
struct CommandKeys {
    std::string label;
    std::uint32_t command;
    std::vector<std::string> keys;
};

// Adds for each key a row whose request maps that key alone to a text, which
// none of the keys takes: "<label> <key> as text", refused with a server
// exception.
inline void addKeysAsText(std::vector<Hostile>& rows, const std::vector<CommandKeys>& commands)
{
    for (const CommandKeys& command : commands) {
        for (const std::string& key : command.keys) {
            rows.push_back({ (command.label.empty() ? "" : command.label + " ") + key + " as text",
                oneKey(command.command, key, [](auto& pk) { pk.pack(std::string("not a value of this key")); }),
                Ctp::Error::ServerException });
        }
    }
}

// Sends each row's request and checks its one reply. After each, askSound
// sends a sound request under the query reference it is given and checks
// the answer: the session goes on, and as that answer is the next list the
// client gets, the hostile request got no second reply. At the end nothing
// more arrives, and the process's peak memory has grown by less than what
// a size taken from a hostile number would cost.
inline void expectOneReplyEach(
    Client& client, const std::vector<Hostile>& rows, const std::function<void(std::int32_t queryRef)>& askSound)
{
    const std::int64_t peakBefore = peakResidentKiB();
    std::int32_t queryRef = 100;
    for (const Hostile& row : rows) {
        SCOPED_TRACE(row.name);
        const UniParListC hostile = row.make(++queryRef);
        ASSERT_EQ(client.send(hostile), ServiceApiC::Success);
        const std::optional<UniParListC> reply = client.receive(20s);
        ASSERT_TRUE(reply.has_value());
        const std::string message = textAt(*reply, Ctp::ReplyKey::ErrorMessage);
        if (const auto sent = intAt(hostile, Ctp::RequestKey::QueryReference)) {
            EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), sent);
        }
        if (!row.error) {
            EXPECT_FALSE(isError(*reply)) << message;
        } else {
            EXPECT_TRUE(isError(*reply));
            EXPECT_FALSE(message.empty());
            if (*row.error != anyError) {
                EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), *row.error) << message;
            }
            EXPECT_EQ(message.rfind(row.text, 0), 0u) << message;
        }
        askSound(++queryRef);
    }
    EXPECT_FALSE(client.receive(200ms).has_value());
    EXPECT_LT(peakResidentKiB() - peakBefore, 256 * 1024);
}

} // namespace analysistest
