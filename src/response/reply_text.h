// What an answer to a message is, apart from the controls it is given with: whether one was given at
// all, and the reply text that the reply report carries. No Qt: the window hands over what its
// controls hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murmuro {

// One option of the grid as the answer sees it: its text and whether it is picked (SINGLE) or
// checked (MULTIPLE). The select-all row is no option.
struct OptionRow {
    std::string text;
    bool marked = false;
};

// SINGLE and MULTIPLE: some option is marked; FREEFLOW: the text holds more than spaces and line
// breaks; any other action type needs no answer.
bool replyIsGiven(std::string_view actionType, const std::vector<OptionRow>& options, std::string_view freeText);

// SINGLE: the first marked option's text. MULTIPLE: the marked options' texts in order, joined by
// "@#@", with the spaces at the very end of the whole text removed. FREEFLOW: the free text as
// typed. Any other action type: empty text.
std::string composeReplyText(std::string_view actionType, const std::vector<OptionRow>& options,
                             std::string_view freeText);

} // namespace murmuro
