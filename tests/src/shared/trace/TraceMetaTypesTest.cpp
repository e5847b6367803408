// The trace model's pointer meta-types, found by their names.

#include "shared/trace/TraceMetaTypes.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/UndoCommand.h"

#include <QMetaType>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(TraceMetaTypes, NamesResolveToTheirTypes)
{
    registerTraceMetaTypes();
    EXPECT_EQ(QMetaType::fromName("TraceDb*"), QMetaType::fromType<TraceDb*>());
    EXPECT_EQ(QMetaType::fromName("UndoCommand*"), QMetaType::fromType<UndoCommand*>());
    // The widget pointers come along.
    EXPECT_EQ(QMetaType::fromName("QWidget*"), QMetaType::fromType<QWidget*>());
}

} // namespace
