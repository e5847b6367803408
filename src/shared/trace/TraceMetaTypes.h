#pragma once

// Registers the trace model's pointer types that the views' and displays'
// signals carry, "TraceDb*" and "UndoCommand*", together with every type
// registerWidgetMetaTypes registers. Safe to call from any thread, any
// number of times.
void registerTraceMetaTypes();
