#pragma once
// Routines: C++20 coroutines owned by a component, resumed by the world's frame.
//
//   Routine Blink() {
//       co_await WaitSeconds{0.5f};   // scaled time
//       co_await NextFrame{};
//   }
//   StartRoutine(Blink());
//
// Build wait objects with parentheses (WaitFor(request), not WaitFor{request}): g++ 12
// destroys braced temporaries of a co_await twice.
//
// A routine runs at once up to its first wait. It stops (its frame is destroyed) when its
// component's object is destroyed or deactivated, or when StopRoutine is called.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Component;
class World;
struct RoutineState;

// Something a routine can wait for that finishes later, such as a network request.
class Completion {
  public:
    virtual ~Completion() = default;
    bool done() const { return done_; }
    // Called on the main thread when the work has finished.
    void MarkDone() { done_ = true; }

  private:
    bool done_ = false;
};

// What StartRoutine returns: tells whether the routine has finished, and can be awaited by another routine.
class RoutineHandle {
  public:
    struct Status {
        bool finished = false;
        RoutineState* state = nullptr;  // null once finished or stopped
    };
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<Status> status) : status_(std::move(status)) {}
    bool finished() const { return !status_ || status_->finished; }
    bool valid() const { return status_ != nullptr; }
    const std::shared_ptr<Status>& status() const { return status_; }

    bool await_ready() const { return finished(); }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const {}

  private:
    std::shared_ptr<Status> status_;
};

class Routine {
  public:
    struct promise_type {
        RoutineState* state = nullptr;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (handle_) {
            handle_.destroy();
        }
    }
    Handle Release() { return std::exchange(handle_, {}); }

  private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

enum class WaitKind { None, Seconds, RealSeconds, NextFrame, EndOfFrame, PhysicsStep, Completion, Routine };

// Base of the wait objects: records on the routine what it waits for.
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};

struct WaitSeconds : WaitBase {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitRealSeconds : WaitBase {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    void await_suspend(std::coroutine_handle<> h) const;
};
struct NextFrame : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};
struct EndOfFrame : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};
struct NextPhysicsStep : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitFor {
    std::shared_ptr<Completion> completion;
    explicit WaitFor(std::shared_ptr<Completion> c) : completion(std::move(c)) {}
    bool await_ready() const noexcept { return !completion || completion->done(); }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

// World-owned bookkeeping of one running routine.
struct RoutineState {
    Routine::Handle handle;
    Component* owner = nullptr;
    World* world = nullptr;
    std::shared_ptr<RoutineHandle::Status> status;
    WaitKind wait = WaitKind::None;
    double until = 0;
    std::int64_t mark = 0;
    std::shared_ptr<Completion> completion;
    std::shared_ptr<RoutineHandle::Status> awaited;
    bool running = false;
    bool stopped = false;
};

}  // namespace engine
