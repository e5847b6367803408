# Sources of server/boss/requests, written as requests/<file> (paths are relative to server/boss).
list(APPEND ORVANE_BOSS_SOURCES
    requests/SessionInterface.cpp
    requests/RequestHandler.cpp
    requests/RequestHandlerFactory.cpp
    requests/RequestHandlerRegistration.h
    requests/RequestHandlerRegistration.cpp
    requests/UnknownRequestHandler.cpp
)
