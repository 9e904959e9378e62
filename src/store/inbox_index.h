// The five operations through which the program reads, writes, deletes and lists the inbox index
// file (and reads the endpoint configuration file), with their log lines.
#pragma once

#include "profile/profile.h"

#include <string>
#include <vector>

namespace murmuro {

// The key's value as the platform reads it (buffer of 1000 characters); empty text when the file,
// section or key is missing.
std::string fncReadINIString(const std::string& section, const std::string& key, const std::string& file);
// Writes one key; failures are logged, never passed on.
void fncwriteToINI(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file);
// Removes a whole section; failures are logged, never passed on.
void fncDeleteINISection(const std::string& section, const std::string& file);
// The message IDs of sInboxINI_Read joined by ",", highest numeric value first, IDs of equal value
// in the reverse of their file order; empty text when there are none or on failure.
std::string fncGetSectionNames();
// The texts in ascending order of numeric value, equal values in their given order. A value that
// overflows counts as 0.
std::vector<std::string> fncSortArray(const std::vector<std::string>& list);

// Whether the file now under an index file's name differs from the one the caller knew (knownMissing:
// there was none) only by the program's own writes: the live list must not take the window's own
// change for the agent's, and must not miss an agent's change that a write of the window carried on.
bool onlyOwnWritesSince(const profile::FileIdentity& known, bool knownMissing, const profile::FileIdentity& now);

// While one of these lives, writes and deletions of the index operations are logged at once but
// applied to the files together when the outermost batch ends: one file replacement per file
// instead of one per key. Reads see the pending changes on top of the file as it is at that moment.
// A failed replacement is logged once for every key or section it carried.
class IndexWriteBatch {
public:
    IndexWriteBatch();
    ~IndexWriteBatch();
    IndexWriteBatch(const IndexWriteBatch&) = delete;
    IndexWriteBatch& operator=(const IndexWriteBatch&) = delete;
};

} // namespace murmuro
