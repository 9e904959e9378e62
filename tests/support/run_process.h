// Runs a program of the build as a real process and collects what it said.
#pragma once

#include <string>
#include <vector>

namespace murmuro::testing {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {});

} // namespace murmuro::testing
