#include "components/web_post.h"

#include "app/lifecycle.h"
#include "platform/platform.h"

#include <curl/curl.h>

#include <mutex>
#include <set>

#include <sys/socket.h>
#include <unistd.h>

namespace murmuro::components {
namespace {

std::mutex timeoutsMutex;
WebPostTimeouts currentTimeouts;

// libcurl's process-wide set-up must run once before the first handle, on any thread.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The sockets of the transfers under way, so that a logout can stop them at once: a transfer waiting
// on a data center that holds its answer would otherwise notice the end only at its next progress
// call. A socket leaves the set before it is closed, under the same lock, so that a number reused by
// another file is never shut down.
std::mutex socketsMutex;
std::set<curl_socket_t> openSockets;

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address)
{
    std::lock_guard lock(socketsMutex);
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd != CURL_SOCKET_BAD)
        openSockets.insert(fd);
    return fd;
}

int closeSocket(void*, curl_socket_t fd)
{
    std::lock_guard lock(socketsMutex);
    openSockets.erase(fd);
    return ::close(fd);
}

int progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return endRequested() ? 1 : 0; // non-zero stops the transfer
}

struct Answer {
    std::string kept;
    bool cut = false; // the data center sent more than is kept
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* answer = static_cast<Answer*>(target);
    const std::size_t n = size * count;
    if (answer->kept.size() + n > kAnswerLimit) {
        // The rest is not read: the transfer stops here, and the status already received decides.
        answer->kept.append(data, kAnswerLimit - answer->kept.size());
        answer->cut = true;
        return CURL_WRITEFUNC_ERROR;
    }
    answer->kept.append(data, n);
    return n;
}

bool mayStandInAddress(unsigned char c)
{
    return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' && c != '`' &&
           c != '{' && c != '|' && c != '}';
}

// The first n characters of UTF-8 text, never cutting a character in two.
std::string firstCharacters(const std::string& text, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < n; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

struct Handle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Handle()
    {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

std::string transferAddress(std::string_view address)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (const char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (mayStandInAddress(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

WebPostTimeouts webPostTimeouts()
{
    std::lock_guard lock(timeoutsMutex);
    return currentTimeouts;
}

void stopWebPosts()
{
    std::lock_guard lock(socketsMutex);
    for (curl_socket_t fd : openSockets)
        ::shutdown(fd, SHUT_RDWR);
}

void setWebPostTimeoutsForTesting(const WebPostTimeouts& timeouts)
{
    std::lock_guard lock(timeoutsMutex);
    currentTimeouts = timeouts;
}

bool WebPostComponent::PostXMLString(const std::string& xml, bool, const std::string& url, const std::string&,
                                     const std::string&, std::string& received, std::string& failure1,
                                     std::string& failure2, std::string& failure3)
{
    initialiseCurl();
    failure1.clear();
    failure2.clear();
    failure3 = url;

    if (endRequested()) {
        failure1 = "not posted: the program is ending";
        return false;
    }
    Handle h;
    if (!h.curl) {
        failure1 = "the transfer could not be prepared";
        return false;
    }
    const std::string body = platform::codePageToUtf8(xml);
    const WebPostTimeouts timeouts = webPostTimeouts();
    Answer answer;
    // An address as the data center's configuration and the device's identifiers build it may hold
    // what an address cannot carry (a space in a device type): it travels encoded.
    const std::string address = transferAddress(url);
    char errorText[CURL_ERROR_SIZE] = {};
    h.headers = curl_slist_append(h.headers, "Content-Type: text/xml; charset=utf-8");
    // A blocking post on the window's thread: no signals, and every wait bounded.
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h.curl, CURLOPT_POST, 1L);
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.transfer.count()));
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h.curl, CURLOPT_USERAGENT, "qInbox");
    curl_easy_setopt(h.curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(h.curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(h.curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h.curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(h.curl);
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && answer.cut)) {
        failure1 = errorText[0] ? errorText : curl_easy_strerror(result);
        failure2 = firstCharacters(answer.kept, 200);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        failure1 = "HTTP " + std::to_string(status);
        failure2 = firstCharacters(answer.kept, 200);
        return false;
    }
    failure3.clear();
    received = std::move(answer.kept);
    return true;
}

} // namespace murmuro::components
