# Sources of server/boss/merge, written as merge/<file> (paths are relative to server/boss).
list(APPEND ORVANE_BOSS_SOURCES
    merge/ElementMerge.h
    merge/ElementMerge.cpp
    merge/ContextMerge.h
    merge/ContextMerge.cpp
    merge/WarningMerge.h
    merge/WarningMerge.cpp
    merge/ReplyMerge.h
    merge/ReplyMerge.cpp
    merge/StateTimelineMerge.h
    merge/StateTimelineMerge.cpp
    merge/MessageTimelineMerge.h
    merge/MessageTimelineMerge.cpp
    merge/IoTimelineMerge.h
    merge/IoTimelineMerge.cpp
    merge/StateQueryMerge.h
    merge/StateQueryMerge.cpp
    merge/SummaryMerge.h
    merge/SummaryMerge.cpp
    merge/CommunicationMerge.h
    merge/CommunicationMerge.cpp
    merge/MetricTimelineMerge.h
    merge/MetricTimelineMerge.cpp
)
