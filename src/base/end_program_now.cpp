#include "base/end_program_now.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/log_categories.h"

namespace {
std::recursive_mutex& registeredMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::vector<LastWords*>& registered() {
    static std::vector<LastWords*> all;
    return all;
}
}  // namespace

LastWords::LastWords(std::function<void()> words) : m_words(std::move(words)) {
    const std::lock_guard lock(registeredMutex());
    registered().push_back(this);
}

LastWords::~LastWords() {
    const std::lock_guard lock(registeredMutex());
    std::erase(registered(), this);
}

void EndProgramNow(int exitCode) {
    qCWarning(lcBase) << "ending without waiting for a call to the server that has not returned";
    // Held to the end: words that a worker would unregister meanwhile stay
    // valid, as the worker then waits. Recursive, for words that register
    // words of their own.
    registeredMutex().lock();
    const std::vector<LastWords*> all = registered();
    for (auto words = all.rbegin(); words != all.rend(); ++words) {
        try {
            (*words)->m_words();
        } catch (...) {
            // The others are said all the same.
        }
    }
    // The log writes each line as it comes; the standard streams may hold some.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
