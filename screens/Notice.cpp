/*
 * Routes each message to one replaceable receiver.
 */
#include "screens/Notice.h"

#include "engine/Log.h"

namespace Notice {
namespace {

// Built on first use, so Connect works at any point of start-up.
Sink& Receiver() {
    static Sink sink;
    return sink;
}

}  // namespace

void Connect(Sink sink) {
    Receiver() = std::move(sink);
}

void Post(const std::string& text) {
    if (Receiver()) {
        Receiver()(text);
    } else {
        engine::Log::Info("notice: " + text);
    }
}

}  // namespace Notice
