// A subject as the window shows it (in the list, the subject line and desktop notices). A subject is
// outside input: its characters that steer the direction of text (embeddings, overrides, isolates)
// would reverse what it seems to say ("invoice <RLO>gpj.exe" shows as "invoice exe.jpg"), so they
// are shown as what they are, by their short names in brackets; control characters have no
// picture and are left out (a tab or a line break becomes a space). Natural right-to-left text and
// the direction marks stay as they are. No Qt: UTF-8 in, UTF-8 out.
#pragma once

#include <string>
#include <string_view>

namespace murmuro {

std::string subjectAsShown(std::string_view utf8);

} // namespace murmuro
