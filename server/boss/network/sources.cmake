list(APPEND ORVANE_BOSS_SOURCES
    network/Socket.cpp
    network/ListenSocket.cpp
    network/ConnectionSocket.cpp
    network/CrAuthentication.cpp
    network/CrHandshake.cpp
    network/AuthThrottle.cpp
    network/HandshakePool.cpp
    network/ServiceApiSocketsC.cpp
)
