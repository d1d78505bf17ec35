/*
 * Decodes a run log and measures the process CPU time of replaying it once; decoding stays outside
 * the timed span, and a log that fails to decode gives -1 instead of a time.
 */
#include "run_bench_replay.h"

#include <ctime>

#include "content/LevelReplay.h"
#include "engine/Log.h"

double ReplayCpuMs(const std::string& bytes) {
    engine::Log::SetQuiet(true);
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    std::string error;
    std::optional<content::RunLog> log = content::DecodeRunLog(bytes, &error);
    if (!log)
        return -1;
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    content::ReplayRun(*log);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    return static_cast<double>(b.tv_sec - a.tv_sec) * 1000.0 +
           static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e6;
}
