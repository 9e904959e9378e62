// Message body files and the decoding chain that turns one into the message's HTML.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murmuro {

// True when text can name a file inside a folder and nothing else: not empty, not "." or "..",
// and without "/", "\", ":", ".." or control characters. Every path built from a message ID asks.
bool isPlainFileNameComponent(std::string_view text);
// The text with every character that isPlainFileNameComponent refuses ("/", "\", ":", control
// characters) replaced by "_", for a piece of a longer file name.
std::string plainFileNamePart(std::string_view text);

// The body file of a message: data folder + "qKMX/MuInbox/Messages/" + ID + ".dat"; nullopt for an
// ID that is not a plain file-name component (its body file then counts as missing).
std::optional<std::string> messageBodyPath(const std::string& msgId);

// The body that the display gets from a body file: empty text when there is no file, or when the
// file is larger than 64 MiB (with an ERR line naming it and its size); the text as read when it is
// blank (only spaces), with its log line; otherwise the decoding chain's result.
// A file that exists but cannot be read is a VbError for the display.
std::string readMessageBody(const std::optional<std::string>& path);

// Layer 1 to layer 2; empty text when it fails.
std::string fncDecryptString(const std::string& text);
// Layer 2 to layer 3; empty text when it fails.
std::string fncDeCompress(const std::string& text);
// Replaces text by the content of layer 3's first data element; leaves it as it was otherwise.
void fncParseKMXMessages(std::string& text);

} // namespace murmuro
