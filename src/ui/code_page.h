// Where texts of the agent's files meet Qt: the index file holds bytes in the system code page.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace murmuro {

QString fromCodePage(std::string_view bytes);
// A subject of the index file as the window shows it (see subject_text.h).
QString subjectFromCodePage(std::string_view bytes);
// Characters the code page cannot hold become "?", as in an 8-bit text file.
std::string toCodePage(const QString& text);

} // namespace murmuro
