# Sources of server/boss/analysis, written as analysis/<file> (paths are relative to server/boss).
list(APPEND ORVANE_BOSS_SOURCES
    analysis/AnalysisLimits.cpp
    analysis/StateTimelineRequest.cpp
    analysis/MessageTimelineRequest.cpp
    analysis/IoRequests.cpp
    analysis/IoSummaryRequest.cpp
    analysis/IoStateTimelineRequest.cpp
    analysis/StateQueryRequests.cpp
    analysis/SummaryRequests.h
    analysis/SummaryRequests.cpp
    analysis/FunctionRequests.h
    analysis/FunctionRequests.cpp
    analysis/CommunicationRequests.h
    analysis/CommunicationRequests.cpp
    analysis/CollectiveRequests.h
    analysis/CollectiveRequests.cpp
    analysis/MetricRequests.h
    analysis/MetricRequests.cpp
    analysis/MetricTimelineRequest.h
    analysis/MetricTimelineRequest.cpp
    analysis/MetricHistogramRequest.cpp
    analysis/AnalysisRequestRegistration.h
    analysis/AnalysisRequestRegistration.cpp
)
