#include "db/server_call.h"

#include "base/serve_while_waiting.h"

namespace db {
namespace odbc {

// Made on a worker's thread, the call is part of work handed over there,
// which the context already waits on as one call; its hooks are called on
// the window's thread only.
ServerCall::ServerCall(const Handle& handle) noexcept
    : m_context(OnWorkerThread() ? nullptr : handle.runContext()) {
    if (!m_context) return;
    try {
        m_context->serverCallStarted();
    } catch (...) {
    }
}

ServerCall::~ServerCall() {
    if (!m_context) return;
    try {
        m_context->serverCallEnded();
    } catch (...) {
    }
}

}  // namespace odbc
}  // namespace db
