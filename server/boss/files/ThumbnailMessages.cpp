#include "boss/files/ThumbnailMessages.h"

ORVANE_DEFINE_MAP_HOOKS(Ctp::Thumbnail::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::Thumbnail::ServerReply)
