#pragma once

#include <QString>

#include "event_loop_monitor.h"
#include "program_run.h"

namespace bench {

// One run of the program as the bench sees it from outside.
struct ProgramMeasurement {
    ProgramTimings timings;
    qint64 peakResidentKiB = 0;  // the child's VmHWM
    UnservedStretch withCalls;
    UnservedStretch outsideCalls;
    UnservedStretch connecting;
    // Milliseconds for the window to answer a query of many round trips
    // (AnswerProbe): the median with no run going, and the median and the
    // longest of those made during the run (0 when none was).
    double answerIdleMs = 0;
    double answerRunMs = 0;
    double answerRunLongestMs = 0;
    // The longest a thread of another process, sleeping 5 ms at a time,
    // overslept while the program ran: what the machine itself stalls by.
    double machineStallMs = 0;
};

// Runs the program once in a child process of its own, so its peak memory is
// its own and not the bench's. `folder` receives the files passed between
// the two; it must exist.
ProgramMeasurement MeasureProgram(const BenchSetup& setup, const QString& folder);

// The child's side (`qm_bench --program FOLDER`): runs RunProgram inside the
// event loop with the monitor ticking and leaves the measurement in FOLDER.
// Needs a QCoreApplication; returns the process's exit code.
int RunProgramChild(const QString& folder);

}  // namespace bench
