/*
 * Turns hook calls into "who.what" strings, so a test can check counts or order by plain text
 * comparison. Probes given the same log write into one list, which keeps their calls in the order
 * they happened.
 */
#pragma once
// A component that records its lifecycle calls into a shared list, to pin the frame order.

#include <string>
#include <vector>

#include "engine/World.h"

namespace engine::test {

struct CallLog {
    std::vector<std::string> calls;
    void Add(const std::string& who, const std::string& what) { calls.push_back(who + "." + what); }
    int Count(const std::string& entry) const {
        int n = 0;
        for (const auto& c : calls) {
            n += c == entry ? 1 : 0;
        }
        return n;
    }
};

class Probe : public Component {
  public:
    Probe(CallLog& log, std::string who) : log_(log), who_(std::move(who)) {
        // No hook below writes a "Ping" entry, so counting "p.Ping" counts the calls made by name
        // and nothing else.
        RegisterInvokable("Ping", [this] { log_.Add(who_, "Ping"); });
    }
    void OnCreate() override { log_.Add(who_, "create"); }
    void OnEnable() override { log_.Add(who_, "enable"); }
    void OnDisable() override { log_.Add(who_, "disable"); }
    void OnFirstFrame() override { log_.Add(who_, "first"); }
    void OnFrame() override { log_.Add(who_, "frame"); }
    void OnPhysicsStep() override { log_.Add(who_, "physics"); }
    void OnAfterFrame() override { log_.Add(who_, "after"); }

    CallLog& log_;
    std::string who_;
};

}  // namespace engine::test
