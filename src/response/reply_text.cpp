/*
 * Tests whether a message was answered and builds its reply text, both by action type; the send
 * handler composes only after the test has passed.
 */
#include "response/reply_text.h"

#include "app/vb.h"

#include <algorithm>

namespace murmuro {

bool replyIsGiven(std::string_view actionType, const std::vector<OptionRow>& options, std::string_view freeText)
{
    if (actionType == "SINGLE" || actionType == "MULTIPLE")
        return std::any_of(options.begin(), options.end(), [](const OptionRow& o) { return o.marked; });
    // A tab is not in this set, so a lone tab counts as a reply.
    if (actionType == "FREEFLOW")
        return freeText.find_first_not_of(" \r\n") != std::string_view::npos;
    return true;
}

std::string composeReplyText(std::string_view actionType, const std::vector<OptionRow>& options,
                             std::string_view freeText)
{
    if (actionType == "SINGLE") {
        for (const OptionRow& o : options)
            if (o.marked)
                return o.text;
        return {};
    }
    if (actionType == "MULTIPLE") {
        std::string joined;
        for (const OptionRow& o : options)
            if (o.marked)
                joined.append("@#@").append(o.text);
        // Spaces before an inner separator stay: "A " and "B " join to "@#@A @#@B " and end as "A
        // @#@B".
        const std::string_view trimmed = trimSpaces(joined);
        if (trimmed.substr(0, 3) == "@#@")
            return std::string(trimmed.substr(3));
        // Reached only when no option is marked, so the joined text is empty.
        return joined;
    }
    if (actionType == "FREEFLOW")
        return std::string(freeText);
    return {};
}

} // namespace murmuro
