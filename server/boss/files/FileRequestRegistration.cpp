#include "boss/files/FileRequestRegistration.h"

#include "boss/files/BatchedTraceSummariesRequest.h"
#include "boss/files/DownloadFileRequest.h"
#include "boss/files/FileStatusRequest.h"
#include "boss/files/FileTypeRequest.h"
#include "boss/files/ListDirectoryRequest.h"
#include "boss/files/ThumbnailRequest.h"
#include "boss/files/UploadFileRequest.h"

namespace Boss {

void registerFileRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<ListDirectoryRequest>(registry, Ctp::LIST_DIRECTORY);
    RequestHandlerFactory::add<FileStatusRequest>(registry, Ctp::GET_FILE_STATUS);
    RequestHandlerFactory::add<UploadFileRequest>(registry, Ctp::UPLOAD_FILE);
    RequestHandlerFactory::add<DownloadFileRequest>(registry, Ctp::DOWNLOAD_FILE);
    RequestHandlerFactory::add<BatchedTraceSummariesRequest>(registry, Ctp::GET_BATCHED_TRACE_SUMMARIES);
    RequestHandlerFactory::add<FileTypeRequest>(registry, Ctp::GET_FILE_TYPE);
    RequestHandlerFactory::add<ThumbnailRequest>(registry, Ctp::GET_THUMBNAIL);
}

} // namespace Boss
