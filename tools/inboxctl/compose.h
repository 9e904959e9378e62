// The agent's side of a message: its keys in the inbox index file, the header counts and its body
// file. inboxctl compose, the tests, the demo and the benchmarks all write their inboxes with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace murmuro::agent {

struct MessageDraft {
    std::string id;
    std::string subject;
    std::string action = "0";      // UserActionID
    std::string options;           // UserActionData
    std::string readStatus = "UNREAD";
    std::string status = "1";      // MsgStatus
    std::optional<std::string> html; // the body; none writes no body file
};

// Adds or updates the messages in one rewrite of the index file: each message's keys (with the
// agent's download time keys set to now), then TotalMsgs and UnReadMsgs counted over every message
// section the file holds. Body files go to messagesFolder (default: "Messages" beside the index).
// Gives false and the reason when a message ID is not a plain file name, a body cannot be encoded
// or a file cannot be written.
bool composeMessages(const std::string& indexFile, const std::vector<MessageDraft>& drafts,
                     const std::string& messagesFolder, std::string* error);

} // namespace murmuro::agent
