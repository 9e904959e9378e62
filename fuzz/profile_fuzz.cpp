// The private-profile engine on arbitrary bytes: parse, read, write, delete and list, with the
// invariants that a written key reads back, a written section is listed (by a name that is not
// empty), a deleted section is gone, and a serialized document parses to the same listing. (A
// parsed "[]" is listed as an empty name, as the platform lists it.)
#include "profile/profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A name the engine can write and read back: letters and digits only.
std::string nameFrom(std::string_view bytes, std::size_t at)
{
    std::string name;
    for (std::size_t i = at; i < bytes.size() && name.size() < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        name += static_cast<char>('a' + c % 26);
    }
    return name.empty() ? std::string("s") : name;
}

// An invariant that does not hold: which one, then the crash the fuzzer keeps the input for.
#define check(condition)                                                                            \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "invariant broken: %s (line %d)\n", #condition, __LINE__);         \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    profile::Document doc = profile::Document::parse(bytes);

    (void)profile::readString(doc, nameFrom(bytes, 0), nameFrom(bytes, 3), 1000);
    (void)profile::sectionNameBuffer(doc, 5000);

    const std::string section = nameFrom(bytes, size / 3);
    const std::string key = nameFrom(bytes, size / 2);
    const std::string value = "v" + std::to_string(size);
    doc.setValue(section, key, value);
    check(profile::readString(doc, section, key, 1000) == value);
    bool listed = false;
    for (const std::string& name : doc.sectionNames())
        listed = listed || (!name.empty() && profile::foldCase(name) == profile::foldCase(section));
    check(listed);

    const profile::Document again = profile::Document::parse(doc.serialize());
    check(again.sectionNames() == doc.sectionNames());
    check(profile::readString(again, section, key, 1000) == value);

    while (doc.removeSection(section)) {
    }
    check(!doc.rawValue(section, key).has_value());
    for (const std::string& name : doc.sectionNames())
        check(profile::foldCase(name) != profile::foldCase(section));
    return 0;
}
