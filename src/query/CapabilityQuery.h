#pragma once

#include "query/BaseQuery.h"
#include "query/ReceiverInterface.h"

#include "serialization/Command.h"

#include <QString>

#include <array>
#include <cstdint>
#include <set>

namespace Ctp::Capability {

using Version = std::array<std::uint8_t, 3>;

// What this client sends with command 6.
struct ClientRequest {
    Version version { 10, 8, 1 };
    Version requiredVersion { 10, 0, 0 };
    std::set<std::uint16_t> features;
};

// The server's answer to command 6.
struct ServerReply {
    Version version { 0, 0, 0 };
    Version requiredVersion { 10, 0, 0 };
    std::uint64_t workerCount = 0;
    std::uint64_t maxEvents = 0;
    std::uint32_t maxStreams = 0;
    std::set<std::uint16_t> features;
};

// The oldest server this client works with.
inline constexpr Version requiredServerVersion { 10, 0, 0 };

} // namespace Ctp::Capability

class CapabilityData : public BaseQueryData, public Ctp::Capability::ServerReply {
public:
    QString m_checkMessage = QStringLiteral("Unknown error.");
};

// Asks the server for its capabilities and decides whether it can be used.
class CapabilityQuery : public BaseQuery {
public:
    using Receiver = ReceiverInterface<CapabilityData, Ctp::GET_CAPABILITIES>;
    static constexpr std::uint32_t command = Ctp::GET_CAPABILITIES;
    // Key under which an older server sends only its version.
    static constexpr std::int32_t legacyVersionKey = 101;
    static constexpr std::int32_t legacyFeaturesKey = 109;

    explicit CapabilityQuery(Receiver* receiver);

    // Always a plain list, whatever the connection asks for.
    UniParListC writeRequest(bool compress) const override;
    // Reads the capability record, runs the check and hands the data on; the
    // data is successful only when the reply was and the check passed.
    void receiveReply(const UniParListC& reply, const BaseQueryData& header) override;

    // True when the server may be used; otherwise the reason is in the
    // data's m_checkMessage.
    bool checkCompatibility();

    const CapabilityData& data() const { return *m_data; }

private:
    Receiver* m_receiver;
    std::unique_ptr<CapabilityData> m_data;
};
