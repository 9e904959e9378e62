#include "components/web_post.h"

#include "platform/platform.h"

#include <curl/curl.h>

#include <mutex>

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

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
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

WebPostTimeouts webPostTimeouts()
{
    std::lock_guard lock(timeoutsMutex);
    return currentTimeouts;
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

    Handle h;
    if (!h.curl) {
        failure1 = "the transfer could not be prepared";
        return false;
    }
    const std::string body = platform::codePageToUtf8(xml);
    const WebPostTimeouts timeouts = webPostTimeouts();
    std::string answer;
    char errorText[CURL_ERROR_SIZE] = {};
    h.headers = curl_slist_append(h.headers, "Content-Type: text/xml; charset=utf-8");
    // A blocking post on the window's thread: no signals, and every wait bounded.
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.curl, CURLOPT_URL, url.c_str());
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

    const CURLcode result = curl_easy_perform(h.curl);
    if (result != CURLE_OK) {
        failure1 = errorText[0] ? errorText : curl_easy_strerror(result);
        failure2 = firstCharacters(answer, 200);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        failure1 = "HTTP " + std::to_string(status);
        failure2 = firstCharacters(answer, 200);
        return false;
    }
    failure3.clear();
    received = std::move(answer);
    return true;
}

} // namespace murmuro::components
