#pragma once

#include <functional>

class ApplicationSettings;

// Shows the release notes once after an update: when the version stored in
// "latestVersion" is older than the running release (major and minor
// compared; a text that does not read as a version counts as older), stores
// the running version and calls showNotes. Returns whether it did.
bool openWhatsNewOnVersion(ApplicationSettings& settings, const std::function<void()>& showNotes);
