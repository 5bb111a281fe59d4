#pragma once

#include <functional>
#include <optional>
#include <string>

// Sets (or, with nullptr, removes) an environment variable for one scope, then puts back what
// was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Runs body in a forked child; its return value comes back as the exit code, -1 when the child
// ended any other way. The child never returns into the test framework.
int RunInChild(const std::function<int()>& body);

// The exit code of a child that could not be shut inside its folder.
constexpr int kNoConfinement = 125;

// Like RunInChild, but the child sees only `root` as its whole file system (chroot, inside a
// user namespace when not root), so code that reaches for fixed system paths such as /tmp or /
// stays inside the test's own folder. The body never runs unconfined.
int RunConfined(const std::string& root, const std::function<int()>& body);
