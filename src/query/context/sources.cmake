# The trace context model and its derivation from the context reply.
target_sources(orvane_query PRIVATE
    context/ContextData.h
    context/ContextData.cpp
    context/ContextDataQuery.h
    context/ContextDataQuery.cpp
    context/ContextDerivation.h
    context/ContextDerivation.cpp
    context/ContextMerge.h
    context/ContextMerge.cpp
    context/ContextValidation.h
    context/ContextValidation.cpp
    context/GraphWalk.h
    context/NaturalOrder.h
    context/OpenTraceWarnings.h
    context/OpenTraceWarnings.cpp
)
# The natural sort key lives with the GUI helpers although it needs only Qt
# Core; nothing here uses a widget.
target_link_libraries(orvane_query PUBLIC orvane_utils_gui)
