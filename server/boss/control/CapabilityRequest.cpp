#include "boss/control/CapabilityRequest.h"

#include "boss/requests/SessionInterface.h"

#include "serialization/Envelope.h"
#include "serialization/WirePacker.h"

#include <msgpack.hpp>

#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace Boss {

const std::set<std::uint16_t> CapabilityRequest::serverFeatures { 0, 1, 2, 3, 4, 5, 6, 7 };

namespace {

using Version = CapabilityRequest::Version;

struct ClientRequest {
    Version version { 0, 0, 0 };
    Version requiredVersion { 10, 0, 0 };
    std::set<std::uint16_t> features;
};

std::string_view keyText(const msgpack::object& key)
{
    if (key.type == msgpack::type::STR)
        return { key.via.str.ptr, key.via.str.size };
    return {};
}

// A bin or str of up to three bytes overrides the components from the first.
void readVersion(const msgpack::object& value, Version& version)
{
    const char* bytes = nullptr;
    std::uint32_t size = 0;
    if (value.type == msgpack::type::BIN) {
        bytes = value.via.bin.ptr;
        size = value.via.bin.size;
    } else if (value.type == msgpack::type::STR) {
        bytes = value.via.str.ptr;
        size = value.via.str.size;
    } else {
        throw msgpack::type_error();
    }
    if (size > version.size())
        throw msgpack::type_error();
    for (std::uint32_t i = 0; i < size; ++i)
        version[i] = static_cast<std::uint8_t>(bytes[i]);
}

std::set<std::uint16_t> readFeatures(const msgpack::object& value)
{
    if (value.type != msgpack::type::ARRAY)
        throw msgpack::type_error();
    std::set<std::uint16_t> features;
    for (std::uint32_t i = 0; i < value.via.array.size; ++i) {
        const msgpack::object& element = value.via.array.ptr[i];
        if (element.type != msgpack::type::POSITIVE_INTEGER
            || element.via.u64 > std::numeric_limits<std::uint16_t>::max())
            throw msgpack::type_error();
        features.insert(static_cast<std::uint16_t>(element.via.u64));
    }
    return features;
}

ClientRequest readClientRequest(const msgpack::object& record)
{
    if (record.type != msgpack::type::MAP)
        throw msgpack::type_error();
    ClientRequest request;
    for (std::uint32_t i = 0; i < record.via.map.size; ++i) {
        const msgpack::object_kv& entry = record.via.map.ptr[i];
        const std::string_view key = keyText(entry.key);
        if (key == "Version")
            readVersion(entry.val, request.version);
        else if (key == "RequiredVersion")
            readVersion(entry.val, request.requiredVersion);
        else if (key == "Features")
            request.features = readFeatures(entry.val);
    }
    return request;
}

// The older form: [major, minor, patch] as integers; missing parts are 0.
Version readLegacyVersion(const msgpack::object& value)
{
    if (value.type != msgpack::type::ARRAY)
        throw msgpack::type_error();
    Version version { 0, 0, 0 };
    for (std::uint32_t i = 0; i < value.via.array.size; ++i) {
        const std::int32_t component = value.via.array.ptr[i].as<std::int32_t>();
        if (i < version.size())
            version[i] = static_cast<std::uint8_t>(component & 0xff);
    }
    return version;
}

void packVersion(WirePacker& packer, const Version& version)
{
    packer.pack_bin(static_cast<std::uint32_t>(version.size()));
    packer.pack_bin_body(reinterpret_cast<const char*>(version.data()), static_cast<std::uint32_t>(version.size()));
}

std::string versionText(const Version& version)
{
    std::ostringstream text;
    text << unsigned { version[0] } << '.' << unsigned { version[1] } << '.' << unsigned { version[2] };
    return text.str();
}

} // namespace

CapabilityRequest::CapabilityRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_request(request)
{
}

std::optional<RequestHandler::Replies> CapabilityRequest::takeReplies()
{
    Version clientVersion { 0, 0, 0 };
    bool compatible = false;
    std::optional<std::set<std::uint16_t>> clientFeatures;
    if (m_request.contains(Ctp::RequestKey::Payload)) {
        const auto& value = dynamic_cast<const MsgPack&>(m_request.at(Ctp::RequestKey::Payload));
        ClientRequest client = readClientRequest(value.object());
        clientVersion = client.version;
        compatible = clientVersion >= requiredClientVersion;
        clientFeatures = std::move(client.features);
    } else if (m_request.contains(legacyVersionKey)) {
        const auto& value = dynamic_cast<const MsgPack&>(m_request.at(legacyVersionKey));
        clientVersion = readLegacyVersion(value.object());
    }
    if (clientFeatures)
        m_session.m_clientFeatures = std::move(*clientFeatures);

    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(4);
    packer.pack(std::string("Version"));
    packVersion(packer, serverVersion);
    packer.pack(std::string("RequiredVersion"));
    packVersion(packer, requiredClientVersion);
    packer.pack(std::string("WorkerCount"));
    packer.pack(static_cast<std::uint64_t>(static_cast<SessionOperations&>(m_session).workerCount()));
    packer.pack(std::string("Features"));
    packer.pack_array(static_cast<std::uint32_t>(serverFeatures.size()));
    for (std::uint16_t feature : serverFeatures)
        packer.pack(feature);

    UniParListC reply = makeReply();
    reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());
    writeReplyHeader(reply);
    if (!compatible) {
        writeErrorReply(reply, Ctp::Error::ClientIncompatible, "");
        std::cerr << "\n[Warning] An incompatible Orvane version " + versionText(clientVersion)
                + " is trying to connect.\n" + "This version of OrvaneServer requires Orvane "
                + versionText(requiredClientVersion) + " or newer.\n";
    }
    Replies replies;
    replies.push_back(std::move(reply));
    return replies;
}

} // namespace Boss
