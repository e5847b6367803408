#include "SessionScript.h"

#include "server/boss/control/OpenLoadTestSupport.h"

#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace sessiontest {

namespace {

using namespace controltest;

// Sends and waits for the reply to the request's reference; a reply to an
// earlier request (such as a status poll) is skipped.
std::optional<UniParListC> ask(Transport& transport, const UniParListC& list)
{
    if (!transport.send(list)) {
        ADD_FAILURE() << "could not send command " << *intAt(list, Ctp::RequestKey::Command);
        return std::nullopt;
    }
    const auto queryRef = intAt(list, Ctp::RequestKey::QueryReference);
    const auto deadline = Clock::now() + replyLimit;
    while (Clock::now() < deadline) {
        std::optional<UniParListC> reply = transport.receive(replyLimit);
        if (!reply)
            break;
        if (intAt(*reply, Ctp::ReplyKey::QueryReference) == queryRef) {
            EXPECT_FALSE(isError(*reply)) << "command " << *intAt(list, Ctp::RequestKey::Command) << ": "
                                          << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
            return reply;
        }
    }
    ADD_FAILURE() << "no reply to command " << *intAt(list, Ctp::RequestKey::Command) << " within the time limit";
    return std::nullopt;
}

template <typename T> T answerOf(Transport& transport, const UniParListC& list)
{
    const std::optional<UniParListC> reply = ask(transport, list);
    return reply ? payloadOf<T>(*reply) : T {};
}

class InProcessTransport : public Transport {
public:
    explicit InProcessTransport(Client& client)
        : m_client(client)
    {
    }
    bool send(const UniParListC& list) override { return m_client.send(list) == ServiceApiC::Success; }
    std::optional<UniParListC> receive(std::chrono::milliseconds limit) override { return m_client.receive(limit); }

private:
    Client& m_client;
};

} // namespace

Answers runSession(Transport& transport, const std::string& anchor)
{
    Answers answers;
    answers.capabilitiesAnswered = ask(transport, capabilityRequest(1)).has_value();
    if (!ask(transport, openRequest(anchor, false, 2)))
        return answers;
    const auto opened = answerOf<Stp::TraceContext>(transport, request(Ctp::GET_CONTEXT, 3));
    if (opened.locations.locations.empty()) {
        ADD_FAILURE() << "the opened trace has no locations";
        return answers;
    }
    // The load's reply comes once every worker has loaded.
    if (!ask(transport, loadRequest(opened, 4)))
        return answers;
    answers.context = answerOf<Stp::TraceContext>(transport, request(Ctp::GET_CONTEXT, 5));
    Ctp::StateTimeline::ClientRequest state;
    state.timeline = windowOver(answers.context, 300);
    UniParListC stateRequest = request(Ctp::GET_STATE_TIMELINE, 6);
    stateRequest.insert(Ctp::RequestKey::Payload, state);
    answers.state = answerOf<Ctp::StateTimeline::ServerReply>(transport, stateRequest);
    answers.closed = ask(transport, request(Ctp::CLOSE_TRACE, 7)).has_value();
    return answers;
}

Answers runInProcess(const std::string& anchor, std::uint32_t workers)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    InProcessTransport transport(client);
    const Answers answers = runSession(transport, anchor);
    EXPECT_EQ(client.send(request(Ctp::SHUTDOWN, 999)), ServiceApiC::Success);
    EXPECT_TRUE(server.finishedWithin(20s));
    return answers;
}

std::string writeFixture(const std::filesystem::path& dir)
{
    return writeArchive(dir, "session over TCP", 4).string();
}

} // namespace sessiontest
