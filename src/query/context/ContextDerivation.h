#pragma once

#include "query/context/ContextData.h"

#include "serialization/TraceContext.h"

#include <QHash>
#include <QString>

#include <functional>
#include <string>

// One of the eight derivation steps that turn a wire context into a
// ContextData; deriveContextData() runs each on a thread of its own. The
// steps write disjoint members of the target and only read the source, so
// they take no lock; the driver joins all of them before
// ContextData::postRun(). (Standard threads, whose join the thread
// sanitizer sees.)
class ProcessContextData {
public:
    static constexpr int stepCount = 8;

    ProcessContextData(ContextData* target, int step, const Stp::TraceContext* source);

    // Performs the step; an index above 7 does nothing.
    void run();

    // The step of an index on the calling thread.
    static void runStep(ContextData& target, int step, const Stp::TraceContext& source);

private:
    ContextData* m_target;
    int m_step;
    const Stp::TraceContext* m_source;
};

// Runs the eight steps in parallel, joins them, then runs postRun().
void deriveContextData(ContextData& target, const Stp::TraceContext& source);

// A wire text as display text: UTF-8 up to the first zero byte.
QString wireText(const std::string& bytes);

template <typename It> auto entryKey(const It& it)
{
    if constexpr (requires { it.key(); })
        return it.key();
    else
        return it->first;
}

template <typename It> auto& entryValue(const It& it)
{
    if constexpr (requires { it.key(); })
        return it.value();
    else
        return it->second;
}

// Appends " (id)" to every name that three or more entries share; nameOf
// gives the name field of an entry's value.
template <typename Table, typename NameOf> void disambiguateNames(Table& table, NameOf nameOf)
{
    QHash<QString, int> counts;
    counts.reserve(static_cast<qsizetype>(table.size()));
    for (auto it = table.begin(); it != table.end(); ++it) {
        auto found = counts.find(nameOf(entryValue(it)));
        if (found == counts.end())
            counts.insert(nameOf(entryValue(it)), 0);
        else
            ++found.value();
    }
    for (auto it = table.begin(); it != table.end(); ++it) {
        QString& name = nameOf(entryValue(it));
        if (counts.value(name) > 1)
            name += QStringLiteral(" (%1)").arg(entryKey(it));
    }
}
