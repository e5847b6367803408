#include "WhatsNewCheck.h"

#include "ReleaseVersion.h"
#include "settings/ApplicationSettings.h"

#include <tuple>

bool openWhatsNewOnVersion(ApplicationSettings& settings, const std::function<void()>& showNotes)
{
    const ReleaseVersion running = programReleaseVersion();
    // A patch release brings no notes of its own.
    if (const auto stored = versionFromString(settings.latestVersion.value());
        stored && std::tie(stored->major, stored->minor) >= std::tie(running.major, running.minor))
        return false;
    settings.latestVersion = versionToString(running);
    if (showNotes)
        showNotes();
    return true;
}
