// Where texts of the agent's files meet Qt: the index file holds bytes in the system code page.
#pragma once

#include <QString>

#include <string_view>

namespace murmuro {

QString fromCodePage(std::string_view bytes);

} // namespace murmuro
