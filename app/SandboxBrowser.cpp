/*
 * Plays the browser's part in a sandbox login: it loads the page, collects the form's fields,
 * posts them back with the approval and returns the address it is redirected to.
 * ApproveSandboxLogin makes two Fetch calls, the first needing a 200 with a form and the second a
 * 3xx with a target. That target is handed to the caller, not visited.
 */
#include "app/SandboxBrowser.h"

#include <curl/curl.h>

#include <regex>
#include <vector>

#include "rewards/RewardsSettings.h"

namespace app {
namespace {

// libcurl may call this several times per answer, so it appends; returning any other count than it
// was given would abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// The ampersand entity comes last so that text is decoded only once: "&amp;lt;" becomes "&lt;" and
// not "<". Searching on from at + 1 likewise skips the character just put in.
std::string Unescape(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
            s.replace(at, std::string(from).size(), to);
        }
    }
    return s;
}

std::string Origin(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

// Frees the handle on every way out of a function. It must not be copied, since both copies would
// free the same handle.
struct Curl {
    CURL* h = curl_easy_init();
    ~Curl() { curl_easy_cleanup(h); }
};

// One request without following redirects; *redirect gets the Location of a 3xx answer.
bool Fetch(const std::string& url, const std::string* form, std::string* body, std::string* redirect,
           long* status, std::string* error) {
    Curl c;
    if (!c.h) {
        *error = "cannot start a request";
        return false;
    }
    curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c.h, CURLOPT_WRITEDATA, body);
    if (form) {
        // The size must be set before the copy, because it tells libcurl how many bytes to take.
        // Setting the fields also turns the request into a POST; a null form leaves it a GET.
        curl_easy_setopt(c.h, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
        curl_easy_setopt(c.h, CURLOPT_COPYPOSTFIELDS, form->c_str());
    }
    const CURLcode rc = curl_easy_perform(c.h);
    // Only a failed transfer ends here; an HTTP error such as 404 still returns true, and the
    // caller judges the status.
    if (rc != CURLE_OK) {
        *error = curl_easy_strerror(rc);
        return false;
    }
    curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, status);
    // The string belongs to the handle, so it is copied out before `c` goes away; it stays null
    // when there is no redirect.
    char* location = nullptr;
    curl_easy_getinfo(c.h, CURLINFO_REDIRECT_URL, &location);
    *redirect = location ? location : "";
    return true;
}

std::string Escape(const std::string& s) {
    Curl c;
    char* e = curl_easy_escape(c.h, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

}  // namespace

std::optional<std::string> ApproveSandboxLogin(const std::string& pageUrl, std::string* error) {
    if (!IsLoopbackAddress(pageUrl)) {
        *error = "the pilot approves logins on the local sandbox only";
        return std::nullopt;
    }
    std::string page, redirect;
    long status = 0;
    if (!Fetch(pageUrl, nullptr, &page, &redirect, &status, error)) {
        return std::nullopt;
    }
    // The match points into `page`, so that string must stay unchanged until the action is used
    // below; the second answer gets its own string.
    std::smatch action;
    if (status != 200 ||
        !std::regex_search(page, action, std::regex("<form method=\"post\" action=\"([^\"]+)\""))) {
        *error = "the sandbox answered HTTP " + std::to_string(status) + " without a login form";
        return std::nullopt;
    }
    // Every field as the page fills it in, and the approving button.
    std::string form;
    // Matches only inputs written with the attributes in this order; the value may be empty, the
    // name may not.
    const std::regex field("<input (?:type=\"hidden\" )?name=\"([^\"]+)\" value=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), field); it != std::sregex_iterator();
         ++it) {
        // Values are HTML-escaped in the page but must be URL-encoded in the form: "a&amp;b" is
        // read as "a&b" and sent as "a%26b".
        form += (form.empty() ? "" : "&") + Escape(Unescape((*it)[1])) + "=" + Escape(Unescape((*it)[2]));
    }
    // A button is no input field, so the loop does not pick it up; it is added only if the page
    // offers it.
    if (page.find("name=\"decision\" value=\"approve\"") != std::string::npos) {
        form += "&decision=approve";
    }
    std::string answer;
    // The action is joined directly to the origin, so it has to be a path starting with a slash.
    if (!Fetch(Origin(pageUrl) + Unescape(action[1]), &form, &answer, &redirect, &status, error)) {
        return std::nullopt;
    }
    if (status / 100 != 3 || redirect.empty()) {
        *error = "the sandbox answered the approval with HTTP " + std::to_string(status);
        return std::nullopt;
    }
    return redirect;
}

}  // namespace app
