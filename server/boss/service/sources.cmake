# Sources of server/boss/service, written as service/<file> (paths are relative to server/boss).
list(APPEND ORVANE_BOSS_SOURCES
    service/ServiceApiC.h
    service/ServiceApiThreadsC.h
    service/ServiceApiThreadsC.cpp
    service/Poller.h
    service/Poller.cpp
    service/SessionLimits.h
    service/SessionManager.h
    service/SessionManager.cpp
    service/Session.h
    service/Session.cpp
    service/ShutdownRequest.h
    service/ShutdownRequest.cpp
)
