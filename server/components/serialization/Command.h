#pragma once

#include <cstdint>

namespace Ctp {

// The client-server command numbers, grouped by their upper bits. Every
// number not listed has no handler; the server answers it with an error
// reply.
enum Command : std::uint32_t {
    // Session control.
    SHUTDOWN = 2,
    OPEN_TRACE = 3,
    LOAD_EVENTS = 4,
    STATUS = 5,
    GET_CAPABILITIES = 6,
    ABORT_LOAD = 7,
    CLOSE_TRACE = 8,
    CANCEL = 9,

    // Files.
    LIST_DIRECTORY = 256,
    GET_FILE_STATUS = 257,
    UPLOAD_FILE = 258,
    DOWNLOAD_FILE = 259,
    GET_BATCHED_TRACE_SUMMARIES = 260,
    GET_FILE_TYPE = 261,

    // Context and thumbnails.
    GET_CONTEXT = 288,
    GET_THUMBNAIL = 289,

    // Function filters.
    ADD_FUNCTION_FILTER = 322,
    REMOVE_FUNCTION_FILTER = 323,

    // States and functions.
    GET_STATE_SUMMARY = 352,
    GET_STATE_TIMELINE = 353,
    GET_STATE_DETAILS = 354,
    GET_IDLE_SUMMARY = 355,
    GET_LOCATION_STATE_SUMMARY = 356,
    GET_SUMMARY_TIMELINE = 357,
    GET_CALL_LEVEL_TIMELINE = 358,
    GET_CALL_TREE = 359,

    // Messages.
    GET_MESSAGE_SUMMARY = 384,
    GET_MESSAGE_TIMELINE = 385,
    GET_COMMUNICATION_MATRIX = 386,
    GET_MESSAGE_SUMMARY_TIMELINE = 387,

    // Collective operations.
    GET_COLLECTIVE_OPERATION_SUMMARY = 416,
    GET_COLLECTIVE_OPERATION_TIMELINE = 417,
    GET_COLLECTIVE_OPERATION_DETAILS = 418,

    // I/O.
    GET_IO_SUMMARY = 448,
    GET_IO_TIMELINE = 449,
    GET_IO_STATE_TIMELINE = 450,
    GET_IO_DETAILS = 451,
    GET_IO_SUMMARY_TIMELINE = 452,

    // Metrics.
    GET_METRIC_HISTOGRAM = 480,
    GET_METRIC_TIMELINE = 481,
    GET_REDUCED_METRIC_TIMELINE = 482,

    // Alignment.
    ALIGN_TRACE = 512,
};

} // namespace Ctp
