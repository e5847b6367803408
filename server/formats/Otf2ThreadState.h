#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// The threading state of one location while its events are read: the fork
// waiting for its team (or the join waiting for its end), the thread teams
// it is in, and the create or wait operation whose region it is in. Enters
// and leaves look at it, so everything is inline.
class Otf2ThreadState {
public:
    // One open thread team. The team is held by its communicator id, never
    // by pointer: definitions may be redefined.
    struct Team {
        std::int32_t communicatorId = -1;
        std::uint8_t paradigm = 0;
        // Start of the barrier wait in progress; -1 for none.
        double barrierTime = -1.0;
    };
    // A thread create or wait region entered and not yet matched by its
    // create or wait record.
    struct Operation {
        std::uint8_t paradigm = 0;
        std::uint8_t role = 0;
        double time = -1.0;
    };

    // Fork/join: a fork waits for the forking thread's team begin, and its
    // team end waits for the join.
    bool forkPending() const { return m_forkTime != -1.0; }
    void setFork(double time) { m_forkTime = time; }
    double takeFork() { return std::exchange(m_forkTime, -1.0); }

    bool inTeam() const { return !m_teams.empty(); }
    // The innermost open team; only while inTeam().
    Team& innermostTeam() { return m_teams.back(); }
    void beginTeam(const Team& team) { m_teams.push_back(team); }
    // Closes the innermost open team; only while inTeam().
    Team endTeam()
    {
        const Team team = m_teams.back();
        m_teams.pop_back();
        return team;
    }

    const std::optional<Operation>& pendingOperation() const { return m_operation; }
    void beginOperation(const Operation& operation) { m_operation = operation; }
    // The pending operation, which ends; empty when none is pending.
    std::optional<Operation> takeOperation() { return std::exchange(m_operation, std::nullopt); }

private:
    double m_forkTime = -1.0;
    std::deque<Team> m_teams;
    std::optional<Operation> m_operation;
};
