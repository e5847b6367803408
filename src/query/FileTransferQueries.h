#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/Command.h"
#include "serialization/FileMessages.h"

// Whole files between the client and the server: the settings file next to a
// trace travels through the upload and download queries, and a file's type
// is asked before a trace is opened. None of them is cached: a file can
// change on the server between two requests.

// Command 258: writes a file; the reply carries no record.
using UploadFileQuery = StandardDataQuery<Ctp::UPLOAD_FILE, Ctp::UploadFile::ClientRequest, void, false>;
using UploadFileData = UploadFileQuery::Data;

// Command 259: reads a file of at most the request's size.
using DownloadFileQuery
    = StandardDataQuery<Ctp::DOWNLOAD_FILE, Ctp::DownloadFile::ClientRequest, Ctp::DownloadFile::ServerReply, false>;
using DownloadFileData = DownloadFileQuery::Data;

// Command 261: the media type of the trace a path names.
using FileTypeQuery
    = StandardDataQuery<Ctp::GET_FILE_TYPE, Ctp::FileType::ClientRequest, Ctp::FileType::ServerReply, false>;
using FileTypeData = FileTypeQuery::Data;
