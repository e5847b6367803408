#pragma once

// Registers the client's signal types (registerClientMetaTypes) and the Qt
// widget pointers that its signals carry, "QWidget*" and "QAction*", so
// that queued connections and lookups by name find them. Safe to call from
// any thread, any number of times.
void registerWidgetMetaTypes();
