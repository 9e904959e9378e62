#include "app/environment.h"

#include "platform/platform.h"

namespace murmuro {

Environment& env()
{
    static Environment e;
    return e;
}

void resetEnvironment()
{
    env() = Environment{};
}

void identifyProgram()
{
    std::string exe = platform::executablePath();
    auto slash = exe.rfind(platform::kSep);
    std::string file = slash == std::string::npos ? exe : exe.substr(slash + 1);
    env().programFolder = slash == std::string::npos ? std::string() : exe.substr(0, slash);
    auto dot = file.rfind('.');
    env().programName = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
}

} // namespace murmuro
