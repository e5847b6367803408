// Tasks. A task switch names the task that the location's next task region
// executes; a task creation gives the creating call the new task's id. Both
// become the "Task ID" attribute of a call, so that the call that created
// a task and the calls that ran it carry the same value.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

namespace {

using LocationS = Otf2Data::LocationS;

// The creating thread in the high half, the generation in the low half: the
// id a switch to the task and its creation share.
std::uint64_t threadTaskId(std::uint32_t creatingThread, std::uint32_t generationNumber)
{
    return (std::uint64_t { creatingThread } << 32) | generationNumber;
}

} // namespace

void registerTaskEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(
        sets, ThreadTaskSwitch, otf2callbacks::forward<"ThreadTaskSwitch", &Otf2Data::HandleThreadTaskSwitch>);
    ORVANE_SET_EVENT(sets, OmpTaskCreate, otf2callbacks::forward<"OmpTaskCreate", &Otf2Data::HandleOmpTaskCreate>);
    ORVANE_SET_EVENT(
        sets, ThreadTaskCreate, otf2callbacks::forward<"ThreadTaskCreate", &Otf2Data::HandleThreadTaskCreate>);
    OTF2_GlobalSnapReaderCallbacks_SetOmpTaskCreateCallback(
        sets.globalSnapCallbacks, otf2callbacks::replay<"OmpTaskCreate", &Otf2Data::HandleOmpTaskCreate>);
}

OTF2_CallbackCode Otf2Data::HandleOmpTaskSwitch(LocationS& location, double, OTF2_AttributeList*, std::uint64_t taskId)
{
    // All bits set reads as "no task", as the enter handling expects.
    location.currentTask = static_cast<std::int64_t>(taskId);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleThreadTaskSwitch(LocationS& location, double time, OTF2_AttributeList*,
    OTF2_CommRef threadTeam, std::uint32_t creatingThread, std::uint32_t generationNumber)
{
    if (!checkThreadCommunicator(location, threadTeam))
        return OTF2_CALLBACK_SUCCESS;
    return HandleOmpTaskSwitch(location, time, nullptr, threadTaskId(creatingThread, generationNumber));
}

OTF2_CallbackCode Otf2Data::HandleOmpTaskCreate(LocationS& location, double, OTF2_AttributeList*, std::uint64_t taskId)
{
    // Only the innermost open call counts.
    const std::uint32_t region = location.callStack.empty() ? undefinedRef : location.callStack.back().region;
    if (!m_taskCreateRegions.count(region)) {
        eventHead() << "Ignoring Task Create " << taskId << " on a non-TaskCreate region";
        flushEventWarning(recordTime, UniFmt::RecordOrderCorrupted);
        return OTF2_CALLBACK_SUCCESS;
    }
    auto attribute = syntheticAttributes.find("Task ID");
    if (attribute != syntheticAttributes.end())
        addCallAttributes(location, { { attribute->second, static_cast<double>(taskId) } });
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleThreadTaskCreate(LocationS& location, double time, OTF2_AttributeList*,
    OTF2_CommRef threadTeam, std::uint32_t creatingThread, std::uint32_t generationNumber)
{
    if (!checkThreadCommunicator(location, threadTeam))
        return OTF2_CALLBACK_SUCCESS;
    return HandleOmpTaskCreate(location, time, nullptr, threadTaskId(creatingThread, generationNumber));
}
