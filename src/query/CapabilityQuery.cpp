#include "query/CapabilityQuery.h"

#include "query/ErrorTypeText.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "serialization/WirePacker.h"

#include <msgpack.hpp>

#include <QCoreApplication>

#include <limits>
#include <string_view>

namespace {

using Ctp::Capability::Version;

void packVersion(WirePacker& packer, const Version& version)
{
    packer.pack_bin(3);
    packer.pack_bin_body(reinterpret_cast<const char*>(version.data()), 3);
}

void readVersion(const msgpack::object& value, Version& version)
{
    if (value.type == msgpack::type::BIN && value.via.bin.size == 3) {
        for (std::size_t i = 0; i < 3; ++i)
            version[i] = static_cast<std::uint8_t>(value.via.bin.ptr[i]);
        return;
    }
    if (value.type == msgpack::type::ARRAY && value.via.array.size == 3) {
        for (std::size_t i = 0; i < 3; ++i)
            version[i] = value.via.array.ptr[i].as<std::uint8_t>();
        return;
    }
    throw msgpack::type_error();
}

std::string_view keyText(const msgpack::object& key)
{
    if (key.type != msgpack::type::STR)
        return {};
    return std::string_view(key.via.str.ptr, key.via.str.size);
}

void readRecord(const msgpack::object& record, Ctp::Capability::ServerReply& reply)
{
    if (record.type != msgpack::type::MAP)
        throw msgpack::type_error();
    for (std::uint32_t i = 0; i < record.via.map.size; ++i) {
        const msgpack::object_kv& entry = record.via.map.ptr[i];
        const std::string_view key = keyText(entry.key);
        if (key == "Version")
            readVersion(entry.val, reply.version);
        else if (key == "RequiredVersion")
            readVersion(entry.val, reply.requiredVersion);
        else if (key == "WorkerCount")
            reply.workerCount = entry.val.as<std::uint64_t>();
        else if (key == "MaxEvents")
            reply.maxEvents = entry.val.as<std::uint64_t>();
        else if (key == "MaxStreams")
            reply.maxStreams = entry.val.as<std::uint32_t>();
        else if (key == "Features")
            reply.features = entry.val.as<std::set<std::uint16_t>>();
    }
}

QString versionText(const Version& version)
{
    return QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
}

} // namespace

CapabilityQuery::CapabilityQuery(Receiver* receiver)
    : m_receiver(receiver)
    , m_data(std::make_unique<CapabilityData>())
{
}

UniParListC CapabilityQuery::writeRequest(bool) const
{
    const Ctp::Capability::ClientRequest request;
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(3);
    packer.pack(std::string("Version"));
    packVersion(packer, request.version);
    packer.pack(std::string("RequiredVersion"));
    packVersion(packer, request.requiredVersion);
    packer.pack(std::string("Features"));
    packer.pack(request.features);

    UniParListC list(UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, command);
    list.get(Ctp::RequestKey::Payload).setEncoded(bytes.data(), bytes.size());
    // The version as older servers read it, and their empty feature list.
    list.insert(legacyVersionKey, std::vector<int> { request.version[0], request.version[1], request.version[2] });
    list.insert(legacyFeaturesKey, std::vector<int> {});
    return list;
}

void CapabilityQuery::receiveReply(const UniParListC& reply, const BaseQueryData& header)
{
    if (!m_data)
        return;
    m_data->setHeader(header);
    Ctp::Capability::ServerReply& record = *m_data;
    try {
        if (reply.contains(Ctp::ReplyKey::Payload))
            readRecord(dynamic_cast<const MsgPack&>(reply.at(Ctp::ReplyKey::Payload)).object(), record);
        else if (reply.contains(legacyVersionKey))
            readVersion(dynamic_cast<const MsgPack&>(reply.at(legacyVersionKey)).object(), record.version);
    } catch (const std::exception& e) {
        // A record that cannot be read leaves the defaults: version 0.0.0
        // fails the check below.
        setReplyReadable(false);
        record = Ctp::Capability::ServerReply {};
        m_data->success = false;
        m_data->message = std::string("The reply could not be read: ") + e.what();
    }
    const bool compatible = checkCompatibility();
    m_data->success = m_data->success && compatible;
    if (m_receiver)
        m_receiver->receive(std::move(m_data));
}

bool CapabilityQuery::checkCompatibility()
{
    if (m_data->type != 0) {
        m_data->m_checkMessage = QCoreApplication::translate(
            "QObject", "OrvaneServer returned an error during the compatibility check: %1")
                                     .arg(errorTypeText(m_data->type));
        return false;
    }
    if (m_data->version >= Ctp::Capability::requiredServerVersion)
        return true;
    m_data->m_checkMessage
        = QCoreApplication::translate("QObject",
            "Incompatible OrvaneServer version %1.\nThis version of "
            "Orvane requires OrvaneServer %2 or newer.")
              .arg(versionText(m_data->version), versionText(Ctp::Capability::requiredServerVersion));
    return false;
}
