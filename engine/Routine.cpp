/*
 * Records on a routine's RoutineState what it is waiting for when it suspends. Each await_suspend
 * returns nothing, so control goes back to whoever resumed the routine.
 */
#include "engine/Routine.h"

#include "engine/World.h"

namespace engine {
namespace {

RoutineState& StateOf(std::coroutine_handle<> h) {
    // Rebuilds the typed handle from the bare address, which is valid only for coroutines
    // returning Routine.
    RoutineState* state = Routine::Handle::from_address(h.address()).promise().state;
    PEBBLE_ASSERT(state, "awaited outside a routine started with StartRoutine");
    return *state;
}

}  // namespace

void WaitSeconds::await_suspend(std::coroutine_handle<> h) const {
    RoutineState& s = StateOf(h);
    s.wait = WaitKind::Seconds;
    // An absolute time on the scaled clock: 0.5 seconds asked at 10 gives 10.5.
    s.until = s.world->time().time + seconds;
    s.mark = s.world->time().frameCount;
}

void WaitRealSeconds::await_suspend(std::coroutine_handle<> h) const {
    RoutineState& s = StateOf(h);
    s.wait = WaitKind::RealSeconds;
    s.until = s.world->time().unscaledTime + seconds;
    s.mark = s.world->time().frameCount;
}

void NextFrame::await_suspend(std::coroutine_handle<> h) const {
    RoutineState& s = StateOf(h);
    s.wait = WaitKind::NextFrame;
    s.mark = s.world->time().frameCount;
}

void EndOfFrame::await_suspend(std::coroutine_handle<> h) const {
    RoutineState& s = StateOf(h);
    s.wait = WaitKind::EndOfFrame;
    s.mark = s.world->endOfFrameCount();
}

void NextPhysicsStep::await_suspend(std::coroutine_handle<> h) const {
    RoutineState& s = StateOf(h);
    s.wait = WaitKind::PhysicsStep;
    s.mark = s.world->time().physicsStepCount;
}

void WaitFor::await_suspend(std::coroutine_handle<> h) const {
    RoutineState& s = StateOf(h);
    s.wait = WaitKind::Completion;
    s.completion = completion;
}

// Shares the status rather than pointing at the other routine's state, so it stays readable after
// that routine ends.
void RoutineHandle::await_suspend(std::coroutine_handle<> h) const {
    RoutineState& s = StateOf(h);
    s.wait = WaitKind::Routine;
    s.awaited = status_;
}

}  // namespace engine
