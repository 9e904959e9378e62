/*
 * Keeps one process-wide table from identifiers to factories and makes objects from it. Each
 * function that touches the table holds its mutex and sees that the built-in factories are in
 * before going on, so no set-up call is needed. createObject reports an unknown identifier as a
 * VbError, and runWithRegistrationRetry acts on that error's number.
 */
#include "components/registry.h"

#include "app/vb.h"
#include "components/web_post.h"
#include "components/xml_component.h"

#include <map>
#include <mutex>

namespace murmuro::components {
namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, Factory> factories;
    bool builtInsDone = false;
};

Table& table()
{
    static Table t;
    return t;
}

// The caller holds t.mutex.
void addBuiltIns(Table& t)
{
    t.factories[kXmlProgId] = [] { return std::make_unique<XmlComponent>(); };
    t.factories[kWebPostProgId] = [] { return std::make_unique<WebPostComponent>(); };
    t.builtInsDone = true;
}

} // namespace

void registerComponent(const std::string& progId, Factory factory)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (!t.builtInsDone)
        addBuiltIns(t);
    t.factories[progId] = std::move(factory);
}

void unregisterComponent(const std::string& progId)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // Without this, removing a built-in before any other use would be undone when the next call
    // added it.
    if (!t.builtInsDone)
        addBuiltIns(t);
    t.factories.erase(progId);
}

bool isRegistered(const std::string& progId)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (!t.builtInsDone)
        addBuiltIns(t);
    return t.factories.count(progId) != 0;
}

void registerBuiltIns()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // Runs whatever the flag says, so removed or replaced built-ins come back; other entries stay.
    addBuiltIns(t);
}

std::unique_ptr<Component> createObject(const std::string& progId)
{
    Factory factory;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        if (!t.builtInsDone)
            addBuiltIns(t);
        auto it = t.factories.find(progId);
        if (it == t.factories.end())
            throw VbError(err::CantCreateObject);
        // Copied so that the factory runs after the lock is released: one that used the registry
        // itself would otherwise lock the mutex twice.
        factory = it->second;
    }
    std::unique_ptr<Component> object = factory();
    if (!object)
        throw VbError(err::CantCreateObject);
    return object;
}

void runWithRegistrationRetry(const std::vector<std::function<void()>>& steps,
                              const std::function<void()>& registerAgain)
{
    bool retried = false;
    for (const std::function<void()>& step : steps) {
        try {
            step();
        } catch (const VbError& e) {
            const bool notRegistered = e.number() == err::CantCreateObject || e.number() == err::LibraryNotRegistered;
            if (!notRegistered || retried)
                throw;
            registerAgain();
            retried = true;
            // Only the failed step is repeated, from its beginning. An error thrown here leaves
            // the function, since this handler does not catch its own.
            step();
        }
    }
}

} // namespace murmuro::components
