#pragma once

#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace bench {

// Asks the window's thread for answers as a screen reader or a test tool
// does when it looks a control up: a query is QueryRoundTrips calls, each
// posted to the window's thread when it has answered the one before. Its
// time says how soon the window answers whatever needs many exchanges.
class AnswerProbe final {
public:
    static constexpr int QueryRoundTrips = 100;

    // window: an object of the window's thread, which answers the calls.
    explicit AnswerProbe(QObject& window);
    // Stops, as stop() does.
    ~AnswerProbe();
    AnswerProbe(const AnswerProbe&) = delete;
    AnswerProbe& operator=(const AnswerProbe&) = delete;

    // Queries on a thread of its own: IdleQueries first, then idleDone is
    // called on the window's thread, and queries go on, a pause apart, until
    // stop().
    void start(std::function<void()> idleDone);
    // Ends the query under way unfinished; returns once the thread has.
    void stop();

    // Milliseconds per query: before idleDone, and after it.
    QList<double> idle() const;
    QList<double> duringRun() const;

private:
    static constexpr int IdleQueries = 5;

    // Milliseconds, or a negative value when stopped first.
    double query();
    void run(const std::function<void()>& idleDone);

    QObject& m_window;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<double> m_idle;
    QList<double> m_duringRun;
    std::thread m_thread;
};

}  // namespace bench
