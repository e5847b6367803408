#pragma once

class ContextData;

// Completes a received context with the trees that the GUI reads: builds
// them from the context's tables and replaces the previous ones. Runs once
// per context, before any reader sees it.
void buildContextTrees(ContextData& context);
