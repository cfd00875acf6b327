#pragma once
#include <functional>
#include <memory>

namespace vyr {

// A window made the first time it is needed, then kept: the program's less used windows cost start-up
// time and memory when made at start. Copies share the window (a copy may be kept by whoever opens
// it), so moving the owner leaves every copy valid. A window made later takes the language and the
// fields of that moment in its own creation, as at start.
template <typename T> class WindowOnDemand {
public:
    WindowOnDemand() = default;
    explicit WindowOnDemand(std::function<std::unique_ptr<T>()> make)
        : m_state(std::make_shared<State>(State{std::move(make), nullptr})) {}

    // The window, made now when it was not yet; null for an empty handle.
    T* get() const {
        if (!m_state)
            return nullptr;
        if (!m_state->window && m_state->make)
            m_state->window = m_state->make();
        return m_state->window.get();
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    // The window when it was made; null otherwise (nothing is made).
    T* made() const { return m_state ? m_state->window.get() : nullptr; }
    // Destroys the window and makes none again.
    void reset() {
        if (!m_state)
            return;
        m_state->make = nullptr;
        m_state->window.reset();
    }
    explicit operator bool() const { return m_state && (m_state->window || m_state->make); }

private:
    struct State {
        std::function<std::unique_ptr<T>()> make;
        std::unique_ptr<T> window;
    };
    std::shared_ptr<State> m_state;
};

} // namespace vyr
