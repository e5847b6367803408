#pragma once

// The message and I/O filters that the displays put into their requests,
// built from the user's evaluated filter settings. Stateless; called for
// every request.

#include "serialization/TimelineRows.h"

class ContextData;
struct FileIOSelection;
struct MessageSelection;

// The message filter of a request: every part that the selection holds
// replaces the default exclusion set (an empty part too). Without RMA
// atomic operations, the trace's message types of that kind are left out
// in addition. The sender and receiver selections keep their default
// (everyone); callers narrow them.
Ctp::MessageFilter toCtpMessageFilter(
    const MessageSelection& selection, bool includeRmaAtomics, const ContextData& context);

// The I/O filter of a request: every part that the selection holds replaces
// the default set, except that an empty flag set selects every flag. The
// paradigm and location selections keep their default (all).
Ctp::IoFilter toCtpIoFilter(const FileIOSelection& selection);

// The message-type kind of RMA atomic operations (accumulate, swap,
// fetch-and-add and the like) in the trace's message-type table.
inline constexpr int rmaAtomicMessageKind = 4;
