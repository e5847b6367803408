#pragma once

// Leaf signals that do not read the state database: given samples
// (SignalSourceCustom: counters, samples written in the expression,
// subexpression timelines), the messages in flight of a location
// (SignalSourceMsgCom) and its file I/O operations (SignalSourceFileIO).

#include "worker/signals/Signal.h"
#include "worker/store/CounterStore.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/MessageStore.h"

#include "utils/CompressedSet.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

class LocationTable;

// Orders times with NaN last, so that a time that is not a number never
// breaks an ordered container.
struct SignalTimeLess {
    bool operator()(double a, double b) const { return std::isnan(b) ? !std::isnan(a) : a < b; }
};

// Replays (time, value) samples. The value holds from a sample to the
// next; before the first sample the time is 0.0 and the value NaN.
class SignalSourceCustom : public SignalSource {
public:
    using Sample = Worker::CounterStore::Point;

    // Reads samples that outlive the source, in place; std::invalid_argument
    // "Input must be sorted!" when their times decrease.
    SignalSourceCustom(std::span<const Sample> samples, Flags modeFlags);
    // Owns the samples, ordered by time first (a time that is not a number
    // sorts last).
    SignalSourceCustom(std::vector<Sample> samples, Flags modeFlags);

    void seek(double t) override;
    double nextTime() override;
    void advance() override;
    double currentTime() override;
    double valueAt(double t) override;
    Flags flags() override { return m_flags; }

    // Sign and monotonicity of the values; 0 when a time or value is NaN.
    static Flags sampleProperties(std::span<const Sample> samples);

private:
    void initialize(Flags modeFlags);

    std::vector<Sample> m_ownSamples;
    std::span<const Sample> m_samples;
    std::size_t m_cursor = 0;
    Flags m_flags = 0;
};

// The messages a location sends, in flight: each message adds to the value
// at its send time and takes it back at its end. Metric 0 number, 1 volume,
// 2 data rate, 3 transfer time. Communicators select; tags and types
// exclude.
class SignalSourceMsgCom : public SignalSource {
public:
    // Messages of the types in narrowSizeTypes count the low 32 bits of
    // their size only (the kind of one-sided operation whose size field
    // packs two values).
    SignalSourceMsgCom(const MessageStore& store, std::int32_t location, std::int32_t metric, CompressedSet<int> tags,
        CompressedSet<int> types, CompressedSet<int> communicators, double timeFactor,
        CompressedSet<int> narrowSizeTypes = {});

    void seek(double t) override;
    double nextTime() override { return m_nextTime; }
    void advance() override;
    double currentTime() override { return m_currentTime; }
    double valueAt(double) override { return m_value; }
    Flags flags() override;

private:
    void reset();
    bool accepted(std::size_t event) const;
    double sizeOf(const MessageStore::MessageEvent& event) const;
    // The first accepted event at or after `from`; the event count when none.
    std::size_t nextAccepted(std::size_t from) const;

    double m_timeFactor;
    CompressedSet<int> m_communicators;
    CompressedSet<int> m_tags;
    CompressedSet<int> m_types;
    bool m_filtered;
    const std::deque<MessageStore::MessageEvent>* m_events;
    const std::deque<MessageStore::MessageRecord>* m_messages;
    std::int32_t m_metric;
    CompressedSet<int> m_narrowSizeTypes;
    std::size_t m_nextIndex = 1;
    std::map<double, double, SignalTimeLess> m_pendingEnds;
    double m_currentTime = 0.0;
    double m_nextTime = infinity;
    double m_value = 0.0;
};

// The operations in progress, ordered by end time, and the figure of their
// values that the kind asks for: 0 the earliest started, 1 the latest
// started, 2 the sum, 3 the minimum, 4 the maximum, 5 the average.
class ActiveIntervalSet {
public:
    explicit ActiveIntervalSet(std::int32_t kind)
        : m_kind(kind)
    {
    }

    void insert(double start, double end, double value);
    bool empty() const { return m_entries.empty(); }
    // (end, value) of the entry that ends first; std::invalid_argument "No
    // element to return!" when empty.
    std::pair<double, double> top() const;
    void pop();
    double value() const;
    void clear();

private:
    struct Entry {
        double start;
        double value;
    };
    std::int32_t m_kind;
    std::multimap<double, Entry, SignalTimeLess> m_entries;
    double m_total = 0.0;
    std::uint64_t m_count = 0;
};

// The file I/O operations of a location on handles of one paradigm. Metric
// 0 operations in progress, 1 bytes in flight, 2 bandwidth, 3 operations
// started so far, 4 an attribute's value.
class SignalSourceFileIO : public SignalSource {
public:
    SignalSourceFileIO(const IoEventStore& store, const LocationTable& locations, std::int32_t location,
        std::int32_t metric, CompressedSet<int> handles, std::vector<std::int32_t> flagIds,
        CompressedSet<int> operationTypes, std::int32_t paradigm, std::int32_t attributeId,
        std::int32_t aggregationKind, double timeFactor);

    void seek(double t) override;
    double nextTime() override { return m_nextTime; }
    void advance() override;
    double currentTime() override { return m_currentTime; }
    double valueAt(double t) override;
    Flags flags() override;

private:
    bool accepted(std::size_t operation) const;
    void schedule();
    void restart();

    double m_timeFactor;
    std::int32_t m_metric;
    CompressedSet<int> m_handles;
    CompressedSet<int> m_operationTypes;
    std::int64_t m_flagMask = -1;
    std::int32_t m_attributeId;
    const std::deque<IoEventStore::IoEventRecord>* m_operations;
    const EventAttributeTable* m_attributes;
    ActiveIntervalSet m_active;
    std::int64_t m_currentOperation = -1;
    std::int64_t m_nextOperation = 0;
    double m_running = 0.0;
    double m_currentTime = 0.0;
    double m_nextTime = infinity;
    std::int32_t m_step = 2;
};
