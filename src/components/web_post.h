// The web-post component: carries one report document to the data center over HTTP.
//
// The call keeps the component's nine-argument form. The document (text in the system code page) is
// posted as UTF-8 with Content-Type "text/xml; charset=utf-8" to the address as given; TLS
// certificates are verified against the system's store, proxies come from the environment, only
// http and https addresses are followed, and redirects are not. A post succeeds only when the
// transfer completes and the answer's status is 2xx; the answer's body is then the received data.
// On failure the three failure texts are the transfer error (or "HTTP " + status), the first 200
// characters of the answer's body, and the address. Of the answer's body at most kAnswerLimit bytes are
// read: a longer answer ends the transfer there, and its status still decides.
#pragma once

#include "components/registry.h"

#include <chrono>
#include <string>
#include <string_view>

namespace murmuro::components {

// What is kept of a data center's answer (its acknowledgement is a few bytes; a broken or hostile
// one could be gigabytes, which would all be held and logged).
inline constexpr std::size_t kAnswerLimit = 64 * 1024;

// The address as it is handed to the transfer: every byte that an address cannot carry as it is
// (spaces, control characters, bytes beyond ASCII, and " < > \ ^ ` { | }) percent-encoded.
std::string transferAddress(std::string_view address);

struct WebPostTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds transfer{30000}; // the whole exchange
};

// The time-outs every new component takes (tests shorten them; the program keeps the defaults).
WebPostTimeouts webPostTimeouts();
void setWebPostTimeoutsForTesting(const WebPostTimeouts& timeouts);

// A logout: every transfer under way stops now (it fails as a transfer error), and none starts.
// Safe from any thread.
void stopWebPosts();

class WebPostComponent : public Component {
public:
    // Blocks until the transfer ends or a time-out strikes. Arguments 2, 4 and 5 are accepted for
    // the call's form and not used.
    virtual bool PostXMLString(const std::string& xml, bool unused2, const std::string& url, const std::string& unused4,
                               const std::string& unused5, std::string& received, std::string& failure1,
                               std::string& failure2, std::string& failure3);
};

} // namespace murmuro::components
