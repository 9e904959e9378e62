// The activity log: the program's one diagnostic channel, one line per event.
#pragma once

#include <string>
#include <string_view>

namespace murmuro {

// Creates the log file anew (an existing file of that name is replaced) and keeps it open and
// locked for the whole run, so that a second copy of the same user on the same day fails to create
// it with VbError(PermissionDenied). Other failures are VbErrors with their own numbers.
void openActivityLog(const std::string& path);
// Writes the collected lines and releases the log stream; later lines are dropped.
void closeActivityLog();
bool activityLogOpen();

// Adds the local time stamp, a TAB, the text as it is (a CR LF inside starts a line without time
// stamp; NULs are written as they are) and CR LF. Lines are collected and written together: when
// 64 KB have gathered, when the window's event loop has run a handler to its end, before a message
// box, when the log is closed or the program ends, and in any case within about half a second (by
// a writer thread of the log's own, so a window that hangs still leaves its last step in the log).
// Dropped while no log is open or when writing fails; never fails towards its caller. Any thread
// may write lines.
void fncWriteLog(std::string_view text);
// Writes the collected lines now.
void flushActivityLog();

// The text with the password of every address in it ("scheme://user:password@host") replaced by
// "***", for lines that quote addresses from configuration: a log is no place for a secret.
std::string withoutPasswords(std::string_view text);
// The same, added at the end of out (a log line made in one buffer).
void appendWithoutPasswords(std::string& out, std::string_view text);

} // namespace murmuro
