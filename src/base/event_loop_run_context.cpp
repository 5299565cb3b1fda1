#include "base/event_loop_run_context.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include "base/serve_while_waiting.h"

namespace {
// Well under the 50 ms after which a window feels frozen.
constexpr qint64 IntervalMs = 20;
}  // namespace

EventLoopRunContext::EventLoopRunContext(std::function<void(int)> progress)
    : m_progress(std::move(progress)) {
    m_sinceLast.start();
}

void EventLoopRunContext::yield() {
    if (m_abandoned) throw RunAbandoned{};
    // Work on another thread only looks whether to stop: the window's own
    // thread serves it meanwhile.
    if (OnWorkerThread() || m_sinceLast.elapsed() < IntervalMs) return;
    QCoreApplication::processEvents();
    m_sinceLast.restart();
    if (m_abandoned) throw RunAbandoned{};
}

void EventLoopRunContext::waitForWake() {
    if (m_abandoned) throw RunAbandoned{};
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_sinceLast.restart();
    if (m_abandoned) throw RunAbandoned{};
}

// The window's thread is the application's: its dispatcher keeps a wake that
// comes before the wait, which then returns at once.
void EventLoopRunContext::wake() noexcept {
    if (const QCoreApplication* application = QCoreApplication::instance())
        if (QAbstractEventDispatcher* dispatcher = application->thread()->eventDispatcher())
            dispatcher->wakeUp();
}

void EventLoopRunContext::abandon() {
    if (m_abandoned) return;
    m_abandonedAt = std::chrono::steady_clock::now();
    m_abandoned = true;
}

std::optional<std::chrono::steady_clock::time_point> EventLoopRunContext::giveUpAt() const {
    if (!m_abandoned) return std::nullopt;
    return m_abandonedAt + GiveUpAfter;
}

void EventLoopRunContext::setProgress(int value) {
    if (!OnWorkerThread()) {
        // Called per row where the window's thread writes: no fence needed,
        // since no worker runs meanwhile.
        m_pendingProgress.store(NoProgress, std::memory_order_relaxed);
        showProgress(value);
        return;
    }
    // One event at a time carries the latest value.
    if (m_pendingProgress.exchange(value) != NoProgress) return;
    QMetaObject::invokeMethod(
        &m_window,
        [this] {
            const int latest = m_pendingProgress.exchange(NoProgress);
            if (latest != NoProgress) showProgress(latest);
        },
        Qt::QueuedConnection);
}

void EventLoopRunContext::showProgress(int value) {
    if (m_progress) m_progress(value);
}
