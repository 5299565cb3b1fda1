/*
 * Runs the copy and write floors in a child process of their own and carries their times back to
 * the parent as JSON in a shared folder. On the parent's side, MeasureCopyFloor and
 * MeasureWriteFloor write the job to the folder's job file, start the bench again with --floor,
 * and read the times from the object RunChild returns. On the child's side, RunFloorChild reads
 * that job, runs the chosen floor, and writes either the times or an "error" string to the result
 * file. The key constants below are used by both sides, so the names written are the names read.
 */
#include "floor_child.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

#include "bench_error.h"
#include "child_process.h"
#include "copy_floor.h"
#include "odbc.h"
#include "write_floor.h"

namespace bench {
namespace {

// Keys of the result object: run writes them in the child and the Measure functions read them in
// the parent.
const QString Read = QStringLiteral("read");
const QString Insert = QStringLiteral("insert");
const QString TwoThreads = QStringLiteral("twoThreads");
const QString Whole = QStringLiteral("whole");
const QString SendAndCommit = QStringLiteral("sendAndCommit");

// The kind travels as the boolean "write", true only for a Write job.
QJsonObject toJson(const FloorJob& job) {
    return {{QStringLiteral("write"), job.kind == FloorJob::Kind::Write},
            {QStringLiteral("connectionString"), job.connectionString},
            {QStringLiteral("serverTable"), job.serverTable},
            {QStringLiteral("stagingPath"), job.stagingPath},
            {QStringLiteral("stagingTable"), job.stagingTable}};
}

// A false or missing "write" gives Copy, and a missing text key gives an empty string.
FloorJob fromJson(const QJsonObject& o) {
    const auto text = [&](const char* key) { return o.value(QLatin1String(key)).toString(); };
    return {
        o.value(QStringLiteral("write")).toBool() ? FloorJob::Kind::Write : FloorJob::Kind::Copy,
        text("connectionString"), text("serverTable"), text("stagingPath"), text("stagingTable")};
}

QJsonObject run(const FloorJob& job) {
    // As the program checks its login before a run, which loads the driver,
    // a connection is made and closed first, outside the timing.
    { const OdbcConnection first(job.connectionString); }
    // A write job reports its two times; a copy job runs the in-turn copy and then the two-thread
    // copy on the same staging path and table.
    if (job.kind == FloorJob::Kind::Write) {
        const WriteFloorTimes times =
            WriteFloor(job.connectionString, job.stagingPath, job.stagingTable, job.serverTable);
        return {{Whole, times.whole}, {SendAndCommit, times.sendAndCommit}};
    }
    const CopyFloorTimes times =
        CopyFloor(job.connectionString, job.serverTable, job.stagingTable, job.stagingPath);
    const double twoThreads = CopyFloorOnTwoThreads(job.connectionString, job.serverTable,
                                                    job.stagingTable, job.stagingPath);
    return {{Read, times.read}, {Insert, times.insert}, {TwoThreads, twoThreads}};
}

// The job file has to be in place before the child starts, as the child reads it first.
QJsonObject measure(const FloorJob& job, const QString& folder) {
    WriteJsonFile(JobFile(folder), toJson(job));
    return RunChild(QStringLiteral("--floor"), folder);
}

}  // namespace

CopyFloorTimes MeasureCopyFloor(const FloorJob& job, const QString& folder) {
    const QJsonObject times = measure(job, folder);
    return {times.value(Read).toDouble(), times.value(Insert).toDouble(),
            times.value(TwoThreads).toDouble()};
}

WriteFloorTimes MeasureWriteFloor(const FloorJob& job, const QString& folder) {
    const QJsonObject times = measure(job, folder);
    return {times.value(Whole).toDouble(), times.value(SendAndCommit).toDouble()};
}

// Any std::exception from opening the job, parsing it or running the floor becomes an "error"
// entry, so the result file is written either way and the exit code is 1.
int RunFloorChild(const QString& folder) {
    QJsonObject result;
    try {
        QFile file(JobFile(folder));
        if (!file.open(QIODevice::ReadOnly))
            throw BenchError(file.fileName() + QStringLiteral(": ") + file.errorString());
        // Text that is not a JSON object gives an empty object, which fromJson turns into a Copy
        // job with empty strings.
        result = run(fromJson(QJsonDocument::fromJson(file.readAll()).object()));
    } catch (const std::exception& e) {
        result.insert(QStringLiteral("error"), QString::fromLocal8Bit(e.what()));
    }
    WriteJsonFile(ResultFile(folder), result);
    return result.contains(QStringLiteral("error")) ? 1 : 0;
}

}  // namespace bench
