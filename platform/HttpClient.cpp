/*
 * Runs HTTP requests on one worker thread and hands the answers back on the main thread. Send
 * records the caller under a fresh id in Shared and queues a job. The worker's Run starts queued
 * jobs as curl transfers, Finish turns an ended one into an HttpResult, and Post queues that to
 * the world, where Deliver looks the caller up by id. Shared has no lock because its contents are
 * used on the main thread; the job queue, the stop flag and the traffic counts cross threads under
 * mutexes. Posted results hold Shared weakly, so one that runs after the client's destruction does
 * nothing.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "engine/Assert.h"
#include "engine/Log.h"

namespace platform {

namespace {

// Answers larger than this are cut off as a connection error: no game answer comes near it.
constexpr std::size_t kMaxBodyBytes = 8u << 20;

// "scheme://host[:port]" of an address, without any user part: what traffic is counted by.
std::string Origin(const std::string& url) {
    // An address without "://" yields an empty string, so such requests are counted together under
    // the empty key.
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return {};
    }
    const std::size_t start = scheme + 3;
    // With "http" the "://" is at 4 and the authority begins at 7. If no "/", "?" or "#" follows,
    // the search gives npos and the oversized length is clamped to the rest of the string.
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    // The last "@" is the one that ends the user part, so an "@" inside a password does not leak
    // the rest of it into the key and the log.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    return url.substr(0, start) + authority;
}

// curl's process-wide set-up has to come before its other calls; the once flag lets several
// clients be created without repeating it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string HttpResult::Describe() const {
    switch (outcome) {
        case HttpOutcome::Success:
            return "HTTP " + std::to_string(status);
        case HttpOutcome::HttpError:
            return "HTTP error " + std::to_string(status);
        case HttpOutcome::ConnectionError:
            break;
    }
    return "connection error: " + error;
}

// Main-thread side: who is waiting for which request.
struct HttpClient::Shared {
    // One caller waiting for its answer. `owned` remembers whether an owner was given at all: an
    // owner that has since gone must silence the callback, while a request sent without one must
    // still get it.
    struct Pending {
        bool owned = false;
        engine::Ref<engine::Component> owner;
        Callback done;
        std::shared_ptr<HttpCompletion> completion;
    };
    engine::World* world = nullptr;
    std::map<std::uint64_t, Pending> pending;
    std::uint64_t nextId = 1;

    // Runs on the main thread when the worker has finished request `id`.
    void Deliver(std::uint64_t id, HttpResult result) {
        auto it = pending.find(id);
        if (it == pending.end()) {
            return;
        }
        // Taken out of the map before the callback runs, so a callback may call Send, and InFlight
        // no longer counts this request.
        Pending p = std::move(it->second);
        pending.erase(it);
        // The result is stored before MarkDone so that whoever awaits the completion finds it
        // filled in. Both happen even when the owner is gone; only the callback is skipped.
        p.completion->result = std::move(result);
        p.completion->MarkDone();
        if (p.owned && (!p.owner || p.owner->destroyed())) {
            return;  // the component that asked is gone
        }
        if (p.done) {
            p.done(p.completion->result);
        }
    }
};

// Worker side: one thread driving every transfer through curl's multi interface.
struct HttpClient::Worker {
    struct Job {
        std::uint64_t id;
        HttpRequest request;
    };
    // Everything one transfer needs while curl works on it. curl keeps raw pointers to the object,
    // its error buffer and its header list, so it lives on the heap at a fixed address until the
    // handle is removed.
    struct Transfer {
        std::uint64_t id = 0;
        HttpRequest request;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        bool tooLarge = false;
        char errorText[CURL_ERROR_SIZE] = {};
    };

    engine::World& world;
    std::weak_ptr<Shared> shared;
    CURLM* multi = nullptr;
    // Guards `queue` and `stopping`, which the main thread writes and the worker reads.
    std::mutex mutex;
    // Guards `traffic` apart from the queue, so reading the counts does not hold up Submit.
    mutable std::mutex trafficMutex;
    std::map<std::string, HttpTraffic> traffic;
    std::deque<Job> queue;
    bool stopping = false;
    // Used by the worker thread alone, without a lock; the destructor touches it only after the
    // join.
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    // Submitted and not yet posted to the main thread.
    std::atomic<int> unanswered{0};
    std::thread thread;

    Worker(engine::World& w, std::weak_ptr<Shared> s) : world(w), shared(std::move(s)) {
        GlobalInit();
        multi = curl_multi_init();
        PEBBLE_ASSERT(multi, "curl_multi_init failed");
        // One connection per host, kept alive between requests: a second request to the same host
        // waits for it instead of opening another (the game's requests are small and short).
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
        // The thread starts last, because Run uses the multi handle and the other members at once.
        thread = std::thread([this] { Run(); });
    }

    // The order matters: set the flag, wake the worker out of its poll, join it, and only then
    // free what it was using. Jobs still queued are dropped, and running transfers are detached
    // from the multi handle before their easy handles are freed.
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& [easy, t] : running) {
            curl_multi_remove_handle(multi, easy);
            Free(*t);
        }
        curl_multi_cleanup(multi);
    }

    void Submit(Job job) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(job));
        }
        // curl_multi_wakeup may be called from another thread. If the worker is not polling at
        // that moment, its next poll returns at once, so a job queued just before the poll does
        // not wait out the timeout.
        curl_multi_wakeup(multi);
    }

    // curl's write callback, called once per received piece. A body of exactly 8,388,608 bytes is
    // still accepted; the piece that would pass that sets `tooLarge`, which Finish uses to name
    // the reason.
    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        if (t->body.size() + n > kMaxBodyBytes) {
            t->tooLarge = true;
            return 0;  // aborts the transfer
        }
        t->body.append(data, n);
        return n;
    }

    static void Free(Transfer& t) {
        if (t.headers) {
            curl_slist_free_all(t.headers);
        }
        if (t.easy) {
            curl_easy_cleanup(t.easy);
        }
    }

    // Runs on the worker thread. The lambda carries a weak pointer and the id, not the client, so
    // it may outlive the client in the world's queue.
    void Post(std::uint64_t id, HttpResult result) {
        --unanswered;
        world.Post([weak = shared, id, result = std::move(result)]() mutable {
            if (auto s = weak.lock()) {
                s->Deliver(id, std::move(result));
            }
        });
    }

    void Start(Job job) {
        auto t = std::make_unique<Transfer>();
        t->id = job.id;
        t->request = std::move(job.request);
        t->easy = curl_easy_init();
        // The caller still gets an answer here: HttpResult starts out as a connection error, and
        // Post keeps the unanswered count balanced.
        if (!t->easy) {
            HttpResult r;
            r.error = "cannot create a transfer";
            Post(t->id, std::move(r));
            return;
        }
        CURL* e = t->easy;
        const HttpRequest& rq = t->request;
        curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals for its timeouts, which does not go together with several
        // threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate's name match the host.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rq.connectTimeout.count()));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(rq.totalTimeout.count()));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::OnData);
        // The raw pointer stays good when the unique_ptr moves into `running`, since the Transfer
        // itself does not move.
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
        for (const auto& [name, value] : rq.headers) {
            std::string line = name;
            line.append(": ").append(value);
            t->headers = curl_slist_append(t->headers, line.c_str());
        }
        if (rq.method == "POST" || rq.method == "PUT") {
            // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise
            // curl would measure the body as a C string and stop at the first zero byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(rq.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, rq.body.c_str());
            if (rq.method == "PUT") {
                // The POST options supply the body; only the verb on the request line is changed.
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
            }
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        // No "Expect: 100-continue" round trip for small bodies.
        t->headers = curl_slist_append(t->headers, "Expect:");
        // curl does not copy the list, so it is freed in Free, after the transfer has ended.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_multi_add_handle(multi, e);
        running.emplace(e, std::move(t));
    }

    void Finish(CURL* easy, CURLcode code) {
        auto it = running.find(easy);
        if (it == running.end()) {
            return;
        }
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        // The counts are read from the easy handle, so this must come before Free.
        Count(*t);
        curl_multi_remove_handle(multi, easy);
        HttpResult r;
        if (code != CURLE_OK) {
            r.outcome = HttpOutcome::ConnectionError;
            // The most telling reason wins: our own size limit, then curl's detailed text, then
            // the general text for the code.
            r.error = t->tooLarge       ? std::string("answer too large")
                      : t->errorText[0] ? std::string(t->errorText)
                                        : std::string(curl_easy_strerror(code));
        } else {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            r.status = static_cast<int>(status);
            // Any status below 400 is a success, redirects included, as curl is not told to follow
            // them: 302 gives Success, 404 gives HttpError with its body kept.
            r.outcome = status >= 400 ? HttpOutcome::HttpError : HttpOutcome::Success;
            r.body = std::move(t->body);
        }
        Free(*t);
        Post(t->id, std::move(r));
    }

    // Adds a finished transfer to its host's totals, failed ones too. A request that reused the
    // kept-alive connection reports 0 connects, so two requests over one connection count as 2
    // exchanges and 1 connection.
    void Count(const Transfer& t) {
        long connects = 0, requestBytes = 0, headerBytes = 0;
        curl_off_t up = 0, down = 0;
        curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &connects);
        curl_easy_getinfo(t.easy, CURLINFO_REQUEST_SIZE, &requestBytes);
        curl_easy_getinfo(t.easy, CURLINFO_HEADER_SIZE, &headerBytes);
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        std::lock_guard lock(trafficMutex);
        HttpTraffic& h = traffic[Origin(t.request.url)];
        h.exchanges++;
        h.connections += static_cast<int>(connects);
        h.sent += requestBytes + up;
        h.received += headerBytes + down;
    }

    void Run() {
        for (;;) {
            std::deque<Job> jobs;
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    return;
                }
                // Swapping empties the queue in one step, so the lock is not held while transfers
                // are set up.
                jobs.swap(queue);
            }
            for (Job& j : jobs) {
                Start(std::move(j));
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            int left = 0;
            // Finish removes the handle, which invalidates `msg`; it therefore gets the handle and
            // the code by value.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    Finish(msg->easy_handle, msg->data.result);
                }
            }
            // Sleeps until a socket is ready, a wakeup arrives or a second has passed.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

HttpClient::HttpClient(engine::World& world) : shared_(std::make_shared<Shared>()) {
    shared_->world = &world;
    worker_ = std::make_unique<Worker>(world, shared_);
}

HttpClient::~HttpClient() {
    // Traffic reads from the worker, so the totals are logged before the worker is destroyed.
    for (const auto& [origin, t] : Traffic()) {
        engine::Log::Info("http: " + origin + ": " + std::to_string(t.exchanges) + " exchange(s) over " +
                          std::to_string(t.connections) + " connection(s), " + std::to_string(t.sent) +
                          " bytes sent, " + std::to_string(t.received) + " received");
    }
    worker_.reset();
}

std::shared_ptr<HttpCompletion> HttpClient::Send(HttpRequest request, engine::Ref<engine::Component> owner,
                                                 Callback done) {
    auto completion = std::make_shared<HttpCompletion>();
    const std::uint64_t id = shared_->nextId++;
    Shared::Pending p;
    // Must be read before `owner` is moved away on the next line.
    p.owned = static_cast<bool>(owner);
    p.owner = std::move(owner);
    p.done = std::move(done);
    p.completion = completion;
    shared_->pending.emplace(id, std::move(p));
    if (observer_) {
        // The observer sees the request before it is moved into the job.
        observer_(request);
    }
    // Counted before the job is submitted: the worker could otherwise finish first and take the
    // count below zero.
    ++worker_->unanswered;
    worker_->Submit({id, std::move(request)});
    return completion;
}

int HttpClient::InFlight() const {
    return static_cast<int>(shared_->pending.size());
}

int HttpClient::OnTheNetwork() const {
    return worker_->unanswered.load();
}

std::vector<std::pair<std::string, HttpTraffic>> HttpClient::Traffic() const {
    std::lock_guard lock(worker_->trafficMutex);
    return {worker_->traffic.begin(), worker_->traffic.end()};
}

engine::World& HttpClient::world() const {
    return *shared_->world;
}

}  // namespace platform
