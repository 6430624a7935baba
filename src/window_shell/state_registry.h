// Managed state by type: the setup hook registers each state once, and commands find it by type.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace tovik::shell {

class StateRegistry {
  public:
    // Registers `state`; a second registration of the same type keeps the first, as a state's
    // identity must not change under the commands that hold it.
    template <typename T> bool manage(std::shared_ptr<T> state) {
        std::scoped_lock lock(mutex_);
        return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
    }

    // The state, or null when setup did not register it.
    template <typename T> std::shared_ptr<T> get() const {
        std::scoped_lock lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    std::shared_ptr<void> get(std::type_index type) const {
        std::scoped_lock lock(mutex_);
        auto it = states_.find(type);
        return it == states_.end() ? nullptr : it->second;
    }

    // Drops every state. The shell does this before its event machinery goes, since a state (a
    // terminal session's reader) may still send events while it ends.
    void clear() {
        std::map<std::type_index, std::shared_ptr<void>> states;
        {
            std::scoped_lock lock(mutex_);
            states.swap(states_);
        }
        states.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

} // namespace tovik::shell
