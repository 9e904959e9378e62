// The registry through which the program creates its outside components by their programmatic
// identifiers. A component that is not registered cannot be created (429), as on a system where
// its library was never registered; a registered one is created anew for every use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murmuro::components {

inline constexpr const char* kXmlProgId = "ChilkatXml.ChilkatXml";
inline constexpr const char* kWebPostProgId = "qWbPost.WebPost";
inline constexpr const char* kBrowserProgId = "vwkWebBrowser.vwkBrowser";

class Component {
public:
    virtual ~Component() = default;
};

using Factory = std::function<std::unique_ptr<Component>()>;

// Registers (or replaces) a component's factory.
void registerComponent(const std::string& progId, Factory factory);
void unregisterComponent(const std::string& progId);
bool isRegistered(const std::string& progId);
// Puts the built-in components back into the registry (tests start from here).
void registerBuiltIns();

// Creates a new object of the component; VbError(429) when it is not registered.
std::unique_ptr<Component> createObject(const std::string& progId);

// Runs the steps in order. A step that fails because its component cannot be created (429) or its
// type library is not registered (-2147319779) makes registerAgain run, once per call, and is run
// once more; any other failure, or a second one of that kind, passes on to the caller.
void runWithRegistrationRetry(const std::vector<std::function<void()>>& steps,
                              const std::function<void()>& registerAgain);

template <typename T>
std::unique_ptr<T> createObjectAs(const std::string& progId)
{
    std::unique_ptr<Component> object = createObject(progId);
    T* typed = dynamic_cast<T*>(object.get());
    if (!typed)
        return nullptr;
    object.release();
    return std::unique_ptr<T>(typed);
}

} // namespace murmuro::components
