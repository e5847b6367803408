#include "view/ViewHost.h"

ViewHost::~ViewHost() = default;
