// The layers include only themselves and the layers below them: the lowest never reaches up (the
// platform layer's registry file is read with the private-profile engine, so the engine must stand
// below it, not inside the store above it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

struct Layer {
    const char* folder;
    std::vector<std::string> mayInclude;
};

TEST(Layers, includeOnlyThemselvesAndTheLayersBelow)
{
    const std::vector<Layer> layers = {
        {"profile", {"profile/"}},
        {"platform", {"platform/", "profile/"}},
        {"app", {"app/", "platform/", "profile/", "ui/"}}, // ui/ only for main.cpp, which starts the window
        {"components", {"components/", "app/", "platform/", "profile/"}},
        {"store", {"store/", "components/", "app/", "platform/", "profile/"}},
        {"report", {"report/", "store/", "components/", "app/", "platform/", "profile/"}},
    };
    const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
    for (const Layer& layer : layers) {
        const fs::path root = fs::path(SOURCE_DIR) / "src" / layer.folder;
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const fs::path& file = entry.path();
            // The HTML view control is a layer of its own above the components it sits among.
            if (file.parent_path().filename() == "qt" || (file.extension() != ".cpp" && file.extension() != ".h"))
                continue;
            std::ifstream in(file);
            std::smatch m;
            for (std::string line; std::getline(in, line);) {
                if (!std::regex_search(line, m, include) || m[1].str().find('/') == std::string::npos)
                    continue;
                const std::string target = m[1].str();
                bool allowed = false;
                for (const std::string& prefix : layer.mayInclude)
                    allowed = allowed || (target.rfind(prefix, 0) == 0 &&
                                          (prefix != "ui/" || file.filename() == "main.cpp"));
                EXPECT_TRUE(allowed) << file.string() << " includes " << target;
            }
        }
    }
}

} // namespace
