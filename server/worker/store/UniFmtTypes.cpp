#include "worker/store/UniFmtTypes.h"

#include <iterator>
#include <utility>

namespace UniFmtTypes {

namespace {

template <typename T> void appendMoved(std::vector<T>& to, std::vector<T>& from)
{
    if (to.empty()) {
        to = std::move(from);
    } else {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    }
    std::vector<T>().swap(from);
}

template <typename T> void release(std::vector<T>& list)
{
    std::vector<T>().swap(list);
}

} // namespace

void CollectiveOperationEvent::msgpack_unpack(const msgpack::object& o)
{
    const msgpack::object_array& array = serialization::expectArray(o);
    if (array.size > 0)
        serialization::read(array.ptr[0], process);
    if (array.size > 1)
        serialization::read(array.ptr[1], location);
    if (array.size > 2) {
        const msgpack::object_array& times = serialization::expectArray(array.ptr[2]);
        if (times.size > 0) {
            std::uint64_t bits = 0;
            serialization::read(times.ptr[0], bits);
            sequence = static_cast<std::int64_t>(bits);
        }
        if (times.size > 1)
            serialization::read(times.ptr[1], startTime);
        if (times.size > 2)
            serialization::read(times.ptr[2], endTime);
    }
    if (array.size > 3) {
        serialization::TupleReader descriptor(array.ptr[3]);
        descriptor(type)(communicator)(root)(bytesSent)(bytesReceived)(sourceCodeLocation)(secondaryId)(flags);
    }
}

void IoEvent::msgpack_unpack(const msgpack::object& o)
{
    serialization::TupleReader reader(o);
    reader(location)(startTime)(
        endTime)(handle)(operation)(flags)(bytes)(beginSourceCodeLocation)(endSourceCodeLocation)(attributes);
    const msgpack::object_array& array = o.via.array;
    if (array.size <= 10 || array.ptr[10].type == msgpack::type::NIL)
        return;
    const msgpack::object_array& definition = serialization::expectArray(array.ptr[10]);
    IoHandleDefinition d;
    if (definition.size > 0)
        serialization::read(definition.ptr[0], d.handle);
    if (definition.size > 1) {
        serialization::RecordReader keys(definition.ptr[1]);
        keys("Name", d.name)("File", d.file)("Paradigm", d.paradigm)("Communicator", d.communicator)(
            "Parent", d.parent);
    }
    handleDefinition = std::move(d);
}

std::size_t EventsPerWorker::size() const
{
    return locationProperties.size() + locationGroupProperties.size() + stackStateEvents.size() + treeStateEvents.size()
        + stateAttributes.size() + counterSamples.size() + collectiveOperations.size() + ioEvents.size()
        + messages.size();
}

void EventsPerWorker::clear()
{
    release(locationProperties);
    release(locationGroupProperties);
    release(stackStateEvents);
    release(treeStateEvents);
    release(stateAttributes);
    release(counterSamples);
    release(collectiveOperations);
    release(ioEvents);
    release(messages);
}

void EventsPerWorker::append(EventsPerWorker&& other)
{
    appendMoved(locationProperties, other.locationProperties);
    appendMoved(locationGroupProperties, other.locationGroupProperties);
    appendMoved(stackStateEvents, other.stackStateEvents);
    appendMoved(treeStateEvents, other.treeStateEvents);
    appendMoved(stateAttributes, other.stateAttributes);
    appendMoved(counterSamples, other.counterSamples);
    appendMoved(collectiveOperations, other.collectiveOperations);
    appendMoved(ioEvents, other.ioEvents);
    appendMoved(messages, other.messages);
}

} // namespace UniFmtTypes
