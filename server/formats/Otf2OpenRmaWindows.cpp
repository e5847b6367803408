#include "formats/Otf2OpenRmaWindows.h"

#include <algorithm>
#include <utility>

std::optional<std::vector<Otf2OpenRmaWindows::Transfer>> Otf2OpenRmaWindows::Window::take(std::uint64_t matchingId)
{
    auto waiting = m_waiting.find(matchingId);
    if (waiting == m_waiting.end())
        return std::nullopt;
    return std::exchange(waiting->second, {});
}

std::vector<std::uint64_t> Otf2OpenRmaWindows::Window::waitingIds() const
{
    std::vector<std::uint64_t> ids;
    for (const auto& [id, transfers] : m_waiting)
        if (!transfers.empty())
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::uint64_t Otf2OpenRmaWindows::Window::waitingCount() const
{
    std::uint64_t count = 0;
    for (const auto& [id, transfers] : m_waiting)
        count += transfers.size();
    return count;
}

Otf2OpenRmaWindows::Window* Otf2OpenRmaWindows::open(std::uint32_t win)
{
    auto [window, opened] = m_windows.try_emplace(win);
    return opened ? &window->second : nullptr;
}

Otf2OpenRmaWindows::Window* Otf2OpenRmaWindows::find(std::uint32_t win)
{
    auto window = m_windows.find(win);
    return window == m_windows.end() ? nullptr : &window->second;
}

std::uint64_t Otf2OpenRmaWindows::waitingCount() const
{
    std::uint64_t count = 0;
    for (const auto& [win, window] : m_windows)
        count += window.waitingCount();
    return count;
}
