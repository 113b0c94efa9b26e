/*
 * Keeps named resets in a function-local list in registration order. A name registered again has
 * its reset replaced in place, so it keeps its first position.
 */
#include "core/Resets.h"

#include <string>
#include <utility>
#include <vector>

namespace {
struct NamedReset {
    std::string name;
    std::function<void()> reset;
};

std::vector<NamedReset>& resets()
{
    static std::vector<NamedReset> all;
    return all;
}
} // namespace

void RegisterReset(const char* name, std::function<void()> reset)
{
    for (NamedReset& r : resets()) {
        if (r.name == name) {
            r.reset = std::move(reset);
            return;
        }
    }
    resets().push_back({name, std::move(reset)});
}

void RunRegisteredResets()
{
    // A copy: a reset may register another one meanwhile.
    const std::vector<NamedReset> now = resets();
    // Resets registered while this loop runs wait for the next run; an empty function is skipped.
    for (const NamedReset& r : now)
        if (r.reset)
            r.reset();
}
