#include "shared/trace/TraceMetaTypes.h"

#include "shared/trace/TraceDb.h"
#include "shared/trace/UndoCommand.h"
#include "widgets/WidgetMetaTypes.h"

#include <QMetaType>

void registerTraceMetaTypes()
{
    registerWidgetMetaTypes();
    qRegisterMetaType<TraceDb*>("TraceDb*");
    qRegisterMetaType<UndoCommand*>("UndoCommand*");
}
