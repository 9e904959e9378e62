// The whole window on a temporary agent installation: the inbox is written with the agent's
// composer, the window is built by the real start-up sequence on the offscreen platform, and the
// helpers act on it the way a user does (mouse and keyboard through QTest).
#pragma once

#include "compose.h"
#include "support/agent_installation.h"
#include "ui/frm_inbox_new.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace murmuro::testing {

// A message with subject "Subject <id>" and a short body with one link.
agent::MessageDraft numberedMessage(std::string id, std::string action, std::string options = "",
                                    std::string readStatus = "UNREAD");

class InboxWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the messages into the user's inbox (and their body files where a draft has one).
    void compose(const std::vector<agent::MessageDraft>& drafts);
    // Runs the start-up sequence and shows the window.
    frmInboxNew& start();

    QTreeWidgetItem* node(int position) const;
    void clickNode(int position);
    void clickCheckBox(int position);
    void pressKey(QWidget* target, Qt::Key key);
    void clickButton(QWidget* button);
    // Moves the pointer over the grid cell, then clicks it with the given button.
    void clickGridCell(int row, int col, Qt::MouseButton button = Qt::LeftButton);
    void hoverGridCell(int row, int col);
    // Clicks the HTML view on the first occurrence of text (or on the first picture when text is empty).
    void clickInBody(const QString& text);

    // A key of the index file as the agent reads it back (no log line).
    std::string indexKey(const std::string& section, const std::string& key) const;
    // The log's texts from the mark on (see markLog).
    std::vector<std::string> logSinceMark() const;
    void markLog() { logMark_ = agent.logTexts().size(); }

    AgentInstallation agent;
    std::unique_ptr<frmInboxNew> window;
    std::vector<std::pair<std::string, std::string>> opened; // shell opens: address, working folder

private:
    std::size_t logMark_ = 0;
};

} // namespace murmuro::testing
