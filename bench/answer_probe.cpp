#include "answer_probe.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSemaphore>
#include <chrono>

namespace bench {
namespace {
// Between two queries during a run, so the probe adds little to the run's
// own work.
constexpr std::chrono::milliseconds Pause{150};
// How often a call not yet answered looks whether the probe is stopping.
constexpr int StopCheckMs = 20;
}  // namespace

AnswerProbe::AnswerProbe(QObject& window) : m_window(window) {}

AnswerProbe::~AnswerProbe() { stop(); }

void AnswerProbe::start(std::function<void()> idleDone) {
    m_thread = std::thread([this, idleDone = std::move(idleDone)] { run(idleDone); });
}

void AnswerProbe::stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

QList<double> AnswerProbe::idle() const {
    const std::lock_guard lock(m_mutex);
    return m_idle;
}

QList<double> AnswerProbe::duringRun() const {
    const std::lock_guard lock(m_mutex);
    return m_duringRun;
}

double AnswerProbe::query() {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < QueryRoundTrips; ++i) {
        // Shared, so a call answered after the probe stopped waiting still
        // finds it.
        const auto answered = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            &m_window, [answered] { answered->release(); }, Qt::QueuedConnection);
        while (!answered->tryAcquire(1, StopCheckMs))
            if (m_stop) return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

void AnswerProbe::run(const std::function<void()>& idleDone) {
    // The first query warms up what any first exchange would; it is not counted.
    for (int i = 0; i <= IdleQueries; ++i) {
        const double ms = query();
        if (ms < 0) return;
        if (i == 0) continue;
        const std::lock_guard lock(m_mutex);
        m_idle << ms;
    }
    QMetaObject::invokeMethod(&m_window, idleDone, Qt::QueuedConnection);
    while (!m_stop) {
        const auto next = std::chrono::steady_clock::now() + Pause;
        while (!m_stop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(StopCheckMs));
        if (m_stop) return;
        const double ms = query();
        if (ms < 0) return;
        const std::lock_guard lock(m_mutex);
        m_duringRun << ms;
    }
}

}  // namespace bench
