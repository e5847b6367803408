// The server's command table, reached through a plain static link of the
// boss library: every command the protocol names has its handler, and no
// other command has one.

#include "boss/requests/RequestHandlerRegistration.h"
#include "boss/requests/RequestHandlerFactory.h"

#include "serialization/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

struct Served {
    const char* name;
    Ctp::Command command;
};

// Every command Ctp::Command names: the server serves them all.
const std::vector<Served> servedCommands = {
    { "SHUTDOWN", Ctp::SHUTDOWN },
    { "OPEN_TRACE", Ctp::OPEN_TRACE },
    { "LOAD_EVENTS", Ctp::LOAD_EVENTS },
    { "STATUS", Ctp::STATUS },
    { "GET_CAPABILITIES", Ctp::GET_CAPABILITIES },
    { "ABORT_LOAD", Ctp::ABORT_LOAD },
    { "CLOSE_TRACE", Ctp::CLOSE_TRACE },
    { "CANCEL", Ctp::CANCEL },
    { "LIST_DIRECTORY", Ctp::LIST_DIRECTORY },
    { "GET_FILE_STATUS", Ctp::GET_FILE_STATUS },
    { "UPLOAD_FILE", Ctp::UPLOAD_FILE },
    { "DOWNLOAD_FILE", Ctp::DOWNLOAD_FILE },
    { "GET_BATCHED_TRACE_SUMMARIES", Ctp::GET_BATCHED_TRACE_SUMMARIES },
    { "GET_FILE_TYPE", Ctp::GET_FILE_TYPE },
    { "GET_CONTEXT", Ctp::GET_CONTEXT },
    { "GET_THUMBNAIL", Ctp::GET_THUMBNAIL },
    { "ADD_FUNCTION_FILTER", Ctp::ADD_FUNCTION_FILTER },
    { "REMOVE_FUNCTION_FILTER", Ctp::REMOVE_FUNCTION_FILTER },
    { "GET_STATE_SUMMARY", Ctp::GET_STATE_SUMMARY },
    { "GET_STATE_TIMELINE", Ctp::GET_STATE_TIMELINE },
    { "GET_STATE_DETAILS", Ctp::GET_STATE_DETAILS },
    { "GET_IDLE_SUMMARY", Ctp::GET_IDLE_SUMMARY },
    { "GET_LOCATION_STATE_SUMMARY", Ctp::GET_LOCATION_STATE_SUMMARY },
    { "GET_SUMMARY_TIMELINE", Ctp::GET_SUMMARY_TIMELINE },
    { "GET_CALL_LEVEL_TIMELINE", Ctp::GET_CALL_LEVEL_TIMELINE },
    { "GET_CALL_TREE", Ctp::GET_CALL_TREE },
    { "GET_MESSAGE_SUMMARY", Ctp::GET_MESSAGE_SUMMARY },
    { "GET_MESSAGE_TIMELINE", Ctp::GET_MESSAGE_TIMELINE },
    { "GET_COMMUNICATION_MATRIX", Ctp::GET_COMMUNICATION_MATRIX },
    { "GET_MESSAGE_SUMMARY_TIMELINE", Ctp::GET_MESSAGE_SUMMARY_TIMELINE },
    { "GET_COLLECTIVE_OPERATION_SUMMARY", Ctp::GET_COLLECTIVE_OPERATION_SUMMARY },
    { "GET_COLLECTIVE_OPERATION_TIMELINE", Ctp::GET_COLLECTIVE_OPERATION_TIMELINE },
    { "GET_COLLECTIVE_OPERATION_DETAILS", Ctp::GET_COLLECTIVE_OPERATION_DETAILS },
    { "GET_IO_SUMMARY", Ctp::GET_IO_SUMMARY },
    { "GET_IO_TIMELINE", Ctp::GET_IO_TIMELINE },
    { "GET_IO_STATE_TIMELINE", Ctp::GET_IO_STATE_TIMELINE },
    { "GET_IO_DETAILS", Ctp::GET_IO_DETAILS },
    { "GET_IO_SUMMARY_TIMELINE", Ctp::GET_IO_SUMMARY_TIMELINE },
    { "GET_METRIC_HISTOGRAM", Ctp::GET_METRIC_HISTOGRAM },
    { "GET_METRIC_TIMELINE", Ctp::GET_METRIC_TIMELINE },
    { "GET_REDUCED_METRIC_TIMELINE", Ctp::GET_REDUCED_METRIC_TIMELINE },
    { "ALIGN_TRACE", Ctp::ALIGN_TRACE },
};

bool isServed(std::uint32_t command)
{
    return std::any_of(servedCommands.begin(), servedCommands.end(),
        [command](const Served& served) { return served.command == command; });
}

TEST(RequestHandlerRegistration, TheServerListsExactlyTheServedCommands)
{
    Boss::RequestHandlerFactory::Registry registry;
    Boss::registerRequestHandlers(registry);
    for (const Served& served : servedCommands) {
        const auto found = registry.find(served.command);
        if (found == registry.end())
            ADD_FAILURE() << served.name << " (" << served.command << ") has no handler";
        else
            EXPECT_TRUE(found->second) << served.name;
    }
    for (const auto& [command, factory] : registry)
        EXPECT_TRUE(isServed(command)) << "a handler for command " << command << ", which the protocol does not name";
}

TEST(RequestHandlerRegistration, TheSharedTableHoldsThemWithoutAnyCall)
{
    // Nothing in this program registered anything: the factory fills its
    // table itself on first use.
    for (const Served& served : servedCommands)
        EXPECT_TRUE(Boss::RequestHandlerFactory::isRegistered(served.command)) << served.name;
}

TEST(RequestHandlerRegistration, TwoHandlersForOneCommandAreABug)
{
    Boss::RequestHandlerFactory::Registry registry;
    Boss::registerRequestHandlers(registry);
    EXPECT_THROW(Boss::registerRequestHandlers(registry), std::logic_error);
}

} // namespace
