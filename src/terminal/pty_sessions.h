// The terminal's managed state: every live session by id, behind one lock.
#pragma once

#include "common/poison_lock.h"
#include "common/result.h"
#include "terminal/pty_session.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tovik::terminal {

class PtySessions {
  public:
    struct Table {
        std::unordered_map<std::uint32_t, std::unique_ptr<PtySession>> sessions;
        // The last id issued: ids start at 1, and a spawn that fails takes none, so none is ever
        // given twice in a run.
        std::uint32_t last_id = 0;
    };

    PtySessions() = default;
    // Ends every session still open; their readers are joined before this returns, so none
    // sends anything afterwards.
    ~PtySessions() = default;
    PtySessions(const PtySessions&) = delete;
    PtySessions& operator=(const PtySessions&) = delete;

    // Fails with "busy" once a command was interrupted while holding the lock. Readers never
    // take it.
    Result<PoisonLock<Table>::Guard> lock() { return table_.lock("busy"); }

  private:
    PoisonLock<Table> table_;
};

} // namespace tovik::terminal
