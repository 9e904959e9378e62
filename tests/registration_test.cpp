// Registration of the outside components: what is started, and what is logged.
#include "app/registration.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "platform/platform.h"
#include "support/agent_installation.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace murmuro {
namespace {
namespace fs = std::filesystem;

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        env().sInstallationPath = inst;
        fs::create_directories(agent.logFile().parent_path());
        openActivityLog(agent.logFile().string());
        platform::hooks().startRegistration = [this](const std::string& command, platform::ShowState show) {
            started.emplace_back(command, show);
            return startWorks;
        };
    }
    void TearDown() override { platform::hooks() = {}; }

    testing::AgentInstallation agent;
    std::string inst = agent.installation().string() + platform::kSep;
    const std::string S = std::string(1, platform::kSep);
    std::vector<std::pair<std::string, platform::ShowState>> started;
    bool startWorks = true;
};

TEST_F(Registration, registerStartsTheViewControlsCommandEveryStart)
{
    std::string systemFolder = "stale";
    Register(systemFolder);
    // POSIX has no Windows system folder, so no msxml2.dll line there.
    const std::string system = platform::specialFolder(platform::CSIDL_SYSTEM);
    EXPECT_EQ(systemFolder, system.empty() ? "" : system + S);
    std::vector<std::string> expected = {"MSg : Registering "};
    if (!system.empty())
        expected.insert(expected.begin(), "MSG : Registering " + system + S + "msxml2.dll");
    EXPECT_EQ(agent.logTexts(), expected);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, "regsvr32 -s " + inst + "qKMX" + S + "vwkWebBrowser.ocx");
    EXPECT_EQ(started[0].second, platform::ShowState::MinimizedFocus);
    startWorks = false;
    Register(systemFolder); // a failed start is passed over silently
    EXPECT_EQ(agent.logTexts().size(), 2 * expected.size());
}

TEST_F(Registration, webPostLibraryIsRegisteredWithoutTestAndWithADoubleSeparator)
{
    RegisterDLL();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, "regsvr32 -s " + inst + S + "qWbPost.dll");
    EXPECT_EQ(started[0].second, platform::ShowState::Hidden);
    startWorks = false;
    RegisterDLL();
    auto log = agent.logTexts();
    EXPECT_EQ(log[0], "Registered Dll : " + inst + S + "qWbPost.dll");
    EXPECT_EQ(log[1], "ERR : Function RegisterDLL :: 53:File not found");
}

TEST_F(Registration, xmlLibraryIsRegisteredOnlyWhenItIsThere)
{
    RegisterDLLChilkat();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(agent.logTexts().empty());
    testing::writeFile(agent.installation() / "ChilkatXml.dll", "library");
    RegisterDLLChilkat();
    startWorks = false;
    RegisterDLLChilkat();
    auto log = agent.logTexts();
    EXPECT_EQ(log[0], "MSG : Registered Dll : " + inst + "ChilkatXml.dll");
    EXPECT_EQ(log[1], "ERR : RegisterDLLChilkat 53:File not found");
}

} // namespace
} // namespace murmuro
