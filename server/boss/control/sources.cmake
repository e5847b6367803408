# Sources of server/boss/control, written as control/<file> (paths are relative to server/boss).
list(APPEND ORVANE_BOSS_SOURCES
    control/StatusRequest.h
    control/StatusRequest.cpp
    control/AbortLoadRequest.h
    control/AbortLoadRequest.cpp
    control/CancelRequest.h
    control/CancelRequest.cpp
    control/CloseTraceRequest.h
    control/CloseTraceRequest.cpp
    control/CapabilityRequest.h
    control/CapabilityRequest.cpp
    control/LoadQueue.h
    control/LoadQueue.cpp
    control/WorkerStep.h
    control/OpenTraceRequest.h
    control/OpenTraceRequest.cpp
    control/LoadEventsRequest.h
    control/LoadEventsRequest.cpp
    control/ContextRequest.h
    control/ContextRequest.cpp
    control/ControlRequestRegistration.h
    control/ControlRequestRegistration.cpp
)
