// The body decoding chain on arbitrary bytes (as a body file), and the round trip: a body composed
// from arbitrary text decodes to that text.
#include "app/environment.h"
#include "components/registry.h"
#include "components/xml_component.h"
#include "store/message_body.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        murmuro::components::registerBuiltIns();
        return true;
    }();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // As a body file: the chain the display runs.
    std::string body = murmuro::fncDeCompress(murmuro::fncDecryptString("\n" + bytes + "\n"));
    murmuro::fncParseKMXMessages(body);

    // As a message's HTML: what the agent composes, the chain gives back.
    const std::string file = murmuro::components::composeBodyFile(bytes);
    if (!file.empty()) {
        std::string decoded = murmuro::fncDeCompress(murmuro::fncDecryptString("\n" + file + "\n"));
        murmuro::fncParseKMXMessages(decoded);
        if (decoded != bytes)
            std::abort();
    }
    return 0;
}
