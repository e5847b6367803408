#pragma once

// Builds the process-wide objects that threads and queued signals rely on
// before anything runs: the exception registry of the in-process RPC and the
// names of the value types that signals carry. The compiled-in resources
// register themselves during static initialisation. Runs before main (see
// main.cpp); calling it again changes nothing.
void registerStartupObjects();
