#include "serialization/FileMessages.h"

ORVANE_DEFINE_MAP_HOOKS(Ctp::PathRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::FileType::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::ListDirectory::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::FileStatus::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::DownloadFile::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::DownloadFile::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::UploadFile::ClientRequest)
