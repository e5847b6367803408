#pragma once

#include "serialization/UniParListC.h"

#include <QAbstractSocket>
#include <QMetaType>
#include <QSharedPointer>

// Reply lists cross threads in queued signals (an in-process socket's
// receive thread to the GUI thread).
Q_DECLARE_METATYPE(QSharedPointer<UniParListC>)

// Registers the types the client's signals carry under their names, so
// that queued connections and string-based lookups find them. Safe to call
// from any thread, any number of times.
void registerClientMetaTypes();
