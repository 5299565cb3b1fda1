/*
 * Runs the program once in a child process and carries its measurement back to the parent as JSON.
 * MeasureProgram saves the setup to the folder's job file and starts the bench again with
 * --program; while it waits, a sleeper thread of its own measures how long the machine stalls.
 * RunProgramChild loads the setup and logs in, then runs the program inside the event loop through
 * the answer probe's start callback. It then gathers the probe's answer times, the monitor's
 * stretches and the peak resident set, writes them with any error to the result file, and leaves
 * the loop with 0 or 1. toJson and fromJson must use the same keys.
 */
#include "program_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "answer_probe.h"
#include "bench_error.h"
#include "bench_setup.h"
#include "child_process.h"
#include "report.h"

namespace bench {
namespace {

// The process's peak resident set so far, from the kernel's own count.
qint64 peakResidentKiB() {
    // The value is read from the VmHWM line, in kB: "VmHWM:\t  123456 kB" loses its first six
    // characters, is trimmed to "123456 kB" and split on spaces to give 123456. When the file or
    // the line is missing, the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // readLine returns an empty array at the end of the file, which ends the loop.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QJsonObject stretchJson(const UnservedStretch& s) {
    return {{QStringLiteral("milliseconds"), s.milliseconds},
            {QStringLiteral("from"), s.from},
            {QStringLiteral("to"), s.to},
            {QStringLiteral("call"), s.call}};
}

UnservedStretch stretchFromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return {o.value(QStringLiteral("milliseconds")).toDouble(),
            o.value(QStringLiteral("from")).toString(), o.value(QStringLiteral("to")).toString(),
            o.value(QStringLiteral("call")).toString()};
}

// machineStallMs is not among the keys, because the parent measures it and fills it in itself.
QJsonObject toJson(const ProgramMeasurement& m, const QString& error) {
    const ProgramTimings& t = m.timings;
    return {{QStringLiteral("copyTable1"), t.copyTable1},
            {QStringLiteral("copyTable2"), t.copyTable2},
            {QStringLiteral("indexesJoinStaging"), t.indexesJoinStaging},
            {QStringLiteral("writeToServer"), t.writeToServer},
            {QStringLiteral("wholeRun"), t.wholeRun},
            {QStringLiteral("peakResidentKiB"), m.peakResidentKiB},
            {QStringLiteral("withCalls"), stretchJson(m.withCalls)},
            {QStringLiteral("outsideCalls"), stretchJson(m.outsideCalls)},
            {QStringLiteral("connecting"), stretchJson(m.connecting)},
            {QStringLiteral("answerIdleMs"), m.answerIdleMs},
            {QStringLiteral("answerRunMs"), m.answerRunMs},
            {QStringLiteral("answerRunLongestMs"), m.answerRunLongestMs},
            {QStringLiteral("error"), error}};
}

ProgramMeasurement fromJson(const QJsonObject& o) {
    ProgramMeasurement m;
    m.timings.copyTable1 = o.value(QStringLiteral("copyTable1")).toDouble();
    m.timings.copyTable2 = o.value(QStringLiteral("copyTable2")).toDouble();
    m.timings.indexesJoinStaging = o.value(QStringLiteral("indexesJoinStaging")).toDouble();
    m.timings.writeToServer = o.value(QStringLiteral("writeToServer")).toDouble();
    m.timings.wholeRun = o.value(QStringLiteral("wholeRun")).toDouble();
    m.peakResidentKiB = o.value(QStringLiteral("peakResidentKiB")).toInteger();
    m.withCalls = stretchFromJson(o.value(QStringLiteral("withCalls")));
    m.outsideCalls = stretchFromJson(o.value(QStringLiteral("outsideCalls")));
    m.connecting = stretchFromJson(o.value(QStringLiteral("connecting")));
    m.answerIdleMs = o.value(QStringLiteral("answerIdleMs")).toDouble();
    m.answerRunMs = o.value(QStringLiteral("answerRunMs")).toDouble();
    m.answerRunLongestMs = o.value(QStringLiteral("answerRunLongestMs")).toDouble();
    return m;
}

}  // namespace

ProgramMeasurement MeasureProgram(const BenchSetup& setup, const QString& folder) {
    SaveSetup(setup, JobFile(folder));
    // A stall of the whole machine (its host taking the CPUs away) stalls
    // the window as well: the bench's own idle thread tells them apart.
    std::atomic<bool> ended{false};
    // Written only by the sleeper and read only after it has been joined.
    double longestMs = 0;
    // Each pass sleeps 5 ms and keeps the largest amount by which the gap went over that; a pass
    // that took 37 ms records 32 ms.
    std::thread sleeper([&] {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        while (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 now = clock.nsecsElapsed();
            longestMs = std::max(longestMs, double(now - last) / 1e6 - 5.0);
            last = now;
        }
    });
    ProgramMeasurement measurement;
    {
        // The guard stops and joins the sleeper even if RunChild throws, because destroying a
        // std::thread that is still joinable calls std::terminate.
        const auto stopSleeper = qScopeGuard([&] {
            ended = true;
            sleeper.join();
        });
        measurement = fromJson(RunChild(QStringLiteral("--program"), folder));
    }
    // Read after the guard's join, so the sleeper's last write is seen.
    measurement.machineStallMs = longestMs;
    return measurement;
}

int RunProgramChild(const QString& folder) {
    // LoadSetup sits outside the try, so a failure there reaches main's catch and writes no result
    // file.
    const BenchSetup setup = LoadSetup(JobFile(folder));
    try {
        // When login fails, the result holds default figures and the error, and the child exits
        // with 1 before the event loop starts.
        LogIn(setup);
    } catch (const std::exception& e) {
        WriteJsonFile(ResultFile(folder), toJson({}, QString::fromLocal8Bit(e.what())));
        return 1;
    }
    BenchWhere("before the run");
    EventLoopMonitor monitor;
    int exitCode = 0;
    AnswerProbe probe(*QCoreApplication::instance());
    // From inside the event loop, as the program's click handler runs, once
    // the probe knows how soon the window answers with no run going.
    probe.start([&] {
        ProgramMeasurement measurement;
        QString error;
        // Every exception is caught here so that the probe and the monitor are still stopped and a
        // result is still written.
        try {
            measurement.timings = RunProgram(setup);
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            error = QStringLiteral("an exception of unknown type");
        }
        BenchWhere("after the run");
        // The probe and the monitor are stopped before their figures are read.
        probe.stop();
        monitor.finish();
        measurement.answerIdleMs = Median(probe.idle());
        const QList<double> answers = probe.duringRun();
        // With no answers during the run, both run figures stay 0.
        if (!answers.isEmpty()) {
            measurement.answerRunMs = Median(answers);
            measurement.answerRunLongestMs = *std::max_element(answers.begin(), answers.end());
        }
        measurement.withCalls = monitor.withCalls();
        measurement.outsideCalls = monitor.outsideCalls();
        measurement.connecting = monitor.connecting();
        measurement.peakResidentKiB = peakResidentKiB();
        try {
            // If writing the result fails, the message goes to stderr and the exit code becomes 1,
            // though the parent finds no result file.
            WriteJsonFile(ResultFile(folder), toJson(measurement, error));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qm_bench: %s\n", e.what());
            error = QStringLiteral("no result");
        }
        exitCode = error.isEmpty() ? 0 : 1;
        // exitCode is set before exit, which ends exec so that the value can be returned.
        QCoreApplication::exit(exitCode);
    });
    QCoreApplication::exec();
    return exitCode;
}

}  // namespace bench
