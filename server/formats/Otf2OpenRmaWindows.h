#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The RMA windows open at one home (a location, or its process when the
// paradigm's ranks are processes), each with the transfers that wait on it
// for their completion.
class Otf2OpenRmaWindows {
public:
    // One put, get or atomic waiting for its completion.
    struct Transfer {
        // Message type: -3 put, -4 get, 0..7 the atomic type.
        std::int32_t messageType = -3;
        double time = 0.0;
        // The target's location number.
        std::int32_t peer = -1;
        std::uint64_t bytes = 0;
        std::int32_t sourceCodeLocation = -1;
    };

    // One open window: its waiting transfers under their matching id.
    class Window {
    public:
        void wait(std::uint64_t matchingId, const Transfer& transfer) { m_waiting[matchingId].push_back(transfer); }
        // The transfers waiting under the matching id, which no longer
        // wait; empty when the id was never used on the window.
        std::optional<std::vector<Transfer>> take(std::uint64_t matchingId);
        // The matching ids that transfers wait under, ascending.
        std::vector<std::uint64_t> waitingIds() const;
        std::uint64_t waitingCount() const;

    private:
        std::unordered_map<std::uint64_t, std::vector<Transfer>> m_waiting;
    };

    // The newly opened window; null when it is open here already.
    Window* open(std::uint32_t win);
    // Null when the window is not open here.
    Window* find(std::uint32_t win);
    bool isOpen(std::uint32_t win) const { return m_windows.count(win) != 0; }
    // Drops whatever still waits on the window; false when it was not open.
    bool close(std::uint32_t win) { return m_windows.erase(win) != 0; }
    // Transfers waiting on all windows open here.
    std::uint64_t waitingCount() const;

private:
    std::unordered_map<std::uint32_t, Window> m_windows;
};
