# Sources of server/boss/files, written as files/<file> (paths are relative to server/boss).
list(APPEND ORVANE_BOSS_SOURCES
    files/FileRoots.h
    files/FileRoots.cpp
    files/RegularFile.h
    files/RegularFile.cpp
    files/FileRequest.h
    files/FileTypeRequest.h
    files/FileTypeRequest.cpp
    files/ListDirectoryRequest.h
    files/ListDirectoryRequest.cpp
    files/FileStatusRequest.h
    files/FileStatusRequest.cpp
    files/DownloadFileRequest.h
    files/DownloadFileRequest.cpp
    files/UploadFileRequest.h
    files/UploadFileRequest.cpp
    files/ThumbnailMessages.h
    files/ThumbnailMessages.cpp
    files/ThumbnailRequest.h
    files/ThumbnailRequest.cpp
    files/BatchedTraceSummariesRequest.h
    files/BatchedTraceSummariesRequest.cpp
    files/FileRequestRegistration.h
    files/FileRequestRegistration.cpp
)
