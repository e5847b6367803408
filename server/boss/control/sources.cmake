# Sources of server/boss/control, written as control/<file> (paths are relative to server/boss).
list(APPEND ORVANE_BOSS_SOURCES
)
