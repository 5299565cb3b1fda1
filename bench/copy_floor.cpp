#include "copy_floor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_error.h"
#include "odbc.h"
#include "sqlite.h"

namespace bench {
namespace {

// Rows per SQLFetch: enough that the cost of each call is spread thin.
constexpr SQLULEN RowsPerFetch = 1024;
// Blocks of the copy on two threads: four filled ahead, as the program
// makes four batches ahead, and one being inserted.
constexpr size_t BlocksOnTwoThreads = 5;
// The result's columns are VARCHAR(2000), so no value the run can write back
// is longer than 2000 characters: 4000 UTF-16 units at most.
constexpr SQLLEN LongestValueUnits = 4000;

QByteArray stagingName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return (QLatin1Char('`') + quoted + QLatin1Char('`')).toUtf8();
}

// One result column bound column-wise: RowsPerFetch values side by side.
struct BoundColumn {
    QString name;
    SQLLEN capacityUnits = 0;  // per value, terminator included
    // Left uninitialised: the driver writes what is read, and a page no
    // value reaches is never touched.
    std::unique_ptr<SQLWCHAR[]> values;
    std::vector<SQLLEN> indicators;
    // The current row's value as UTF-8, the staging file's own encoding:
    // converted once here, where SQLite would convert a UTF-16 text itself
    // into memory it allocates for every value.
    QByteArray utf8;
};

std::vector<BoundColumn> bindColumns(const OdbcStatement& select) {
    SQLSMALLINT count = 0;
    select.check(SQLNumResultCols(select.get(), &count), "SQLNumResultCols");
    std::vector<BoundColumn> columns(static_cast<size_t>(count));
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        BoundColumn& column = columns[i - 1];
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameBytes = 0;
        SQLLEN displaySize = 0;
        select.check(SQLColAttributeW(select.get(), i, SQL_DESC_LABEL, name,
                                      SQLSMALLINT(sizeof(name)), &nameBytes, nullptr),
                     "SQLColAttribute(LABEL)");
        select.check(SQLColAttributeW(select.get(), i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr,
                                      &displaySize),
                     "SQLColAttribute(DISPLAY_SIZE)");
        column.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                         std::min<qsizetype>(nameBytes / 2, 255));
        // Twice the characters: one outside the BMP takes two UTF-16 units.
        // psqlODBC gives text its long-varchar size (8190), hence the cap.
        const SQLLEN units =
            displaySize > 0 ? std::min(2 * displaySize, LongestValueUnits) : LongestValueUnits;
        column.capacityUnits = units + 1;
        column.values.reset(new SQLWCHAR[size_t(column.capacityUnits) * RowsPerFetch]);
        column.indicators.resize(RowsPerFetch);
        column.utf8.resize(3 * column.capacityUnits);
        select.check(
            SQLBindCol(select.get(), i, SQL_C_WCHAR, column.values.get(),
                       SQLLEN(sizeof(SQLWCHAR)) * column.capacityUnits, column.indicators.data()),
            "SQLBindCol");
    }
    return columns;
}

QByteArray createStatement(const QString& table, const std::vector<BoundColumn>& columns) {
    QByteArray sql = "CREATE TABLE " + stagingName(table) + '(';
    for (size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + stagingName(columns[i].name) + " TEXT";
    return sql + ')';
}

QByteArray insertStatement(const QString& table, size_t columnCount) {
    QByteArray sql = "INSERT INTO " + stagingName(table) + " VALUES(";
    for (size_t i = 0; i < columnCount; ++i) sql += i ? ",?" : "?";
    return sql + ')';
}

// Binds each fetched row's values, made UTF-8, and inserts it.
void insertRows(SqliteStatement& insert, QStringEncoder& encoder, std::vector<BoundColumn>& columns,
                SQLULEN rows, const QString& serverTable) {
    for (SQLULEN row = 0; row < rows; ++row) {
        for (size_t i = 0; i < columns.size(); ++i) {
            BoundColumn& column = columns[i];
            const SQLLEN bytes = column.indicators[row];
            const int parameter = int(i) + 1;
            if (bytes == SQL_NULL_DATA) {
                insert.bindNull(parameter);
                continue;
            }
            // A cut value would make the floor cheaper than the job.
            if (bytes == SQL_NO_TOTAL ||
                bytes > SQLLEN(sizeof(SQLWCHAR)) * (column.capacityUnits - 1))
                throw BenchError(QStringLiteral("A value of %1.%2 is longer than its buffer.")
                                     .arg(serverTable, column.name));
            const QStringView value(&column.values[row * size_t(column.capacityUnits)],
                                    qsizetype(bytes / SQLLEN(sizeof(SQLWCHAR))));
            char* const start = column.utf8.data();
            const char* const end = encoder.appendToBuffer(start, value);
            insert.bindText(parameter, start, int(end - start));
        }
        insert.step();
        insert.reset();
    }
}

// The statement's result, its columns bound, read in blocks of RowsPerFetch.
std::unique_ptr<OdbcStatement> selectAll(const OdbcConnection& source, const QString& serverTable,
                                         SQLULEN& fetched) {
    auto select = std::make_unique<OdbcStatement>(source);
    select->check(SQLSetStmtAttrW(select->get(), SQL_ATTR_ROW_BIND_TYPE,
                                  reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                  "SQLSetStmtAttr(ROW_BIND_TYPE)");
    select->check(SQLSetStmtAttrW(select->get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                  reinterpret_cast<SQLPOINTER>(RowsPerFetch), 0),
                  "SQLSetStmtAttr(ROW_ARRAY_SIZE)");
    select->check(SQLSetStmtAttrW(select->get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0),
                  "SQLSetStmtAttr(ROWS_FETCHED_PTR)");
    QString quoted = serverTable;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    select->executeDirect(QStringLiteral("SELECT * FROM \"") + quoted + QLatin1Char('"'));
    return select;
}

// The staging file, fresh, its table made and a transaction begun.
std::unique_ptr<SqliteDatabase> openStaging(const QString& path, const QString& stagingTable,
                                            const std::vector<BoundColumn>& columns) {
    // The same file settings as the program's staging file.
    auto staging = std::make_unique<SqliteDatabase>(path);
    staging->execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    staging->execute(createStatement(stagingTable, columns));
    staging->execute("BEGIN");
    return staging;
}

// Splits the time since the last switch between the read and the insert.
class Laps {
public:
    Laps() { m_clock.start(); }
    // The time since the last call went to the read.
    void addToRead() { m_read += lap(); }
    // The time since the last call went to the insert.
    void addToInsert() { m_insert += lap(); }
    double readSeconds() const { return double(m_read) / 1e9; }
    double insertSeconds() const { return double(m_insert) / 1e9; }

private:
    qint64 lap() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 took = now - m_last;
        m_last = now;
        return took;
    }

    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_read = 0;
    qint64 m_insert = 0;
};

}  // namespace

CopyFloorTimes CopyFloor(const QString& connectionString, const QString& serverTable,
                         const QString& stagingTable, const QString& path) {
    QFile::remove(path);
    Laps laps;
    auto source = std::make_unique<OdbcConnection>(connectionString);
    SQLULEN fetched = 0;
    auto select = selectAll(*source, serverTable, fetched);
    std::vector<BoundColumn> columns = bindColumns(*select);
    laps.addToRead();

    auto staging = openStaging(path, stagingTable, columns);
    auto insert =
        std::make_unique<SqliteStatement>(*staging, insertStatement(stagingTable, columns.size()));
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    laps.addToInsert();
    for (;;) {
        const SQLRETURN rc = SQLFetch(select->get());
        if (rc == SQL_NO_DATA) break;
        select->check(rc, "SQLFetch");
        laps.addToRead();
        insertRows(*insert, encoder, columns, fetched, serverTable);
        laps.addToInsert();
    }
    laps.addToRead();
    insert.reset();
    staging->execute("COMMIT");
    staging.reset();
    laps.addToInsert();
    select.reset();
    source.reset();
    laps.addToRead();
    return {laps.readSeconds(), laps.insertSeconds()};
}

double CopyFloorOnTwoThreads(const QString& connectionString, const QString& serverTable,
                             const QString& stagingTable, const QString& path) {
    QFile::remove(path);
    QElapsedTimer clock;
    clock.start();
    auto source = std::make_unique<OdbcConnection>(connectionString);
    SQLULEN fetched = 0;
    auto select = selectAll(*source, serverTable, fetched);
    // As many blocks as the program makes ahead, the one being inserted
    // besides.
    std::vector<std::vector<BoundColumn>> blocks;
    for (size_t k = 0; k < BlocksOnTwoThreads; ++k) blocks.push_back(bindColumns(*select));
    std::vector<SQLULEN> rows(blocks.size(), 0);

    // Blocks go from the read to the insert and back by their index.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<size_t> filled;
    std::deque<size_t> free;
    for (size_t k = 0; k < blocks.size(); ++k) free.push_back(k);
    bool readEnded = false;
    bool insertEnded = false;
    std::exception_ptr readFailure;
    std::thread reader([&] {
        try {
            for (;;) {
                size_t k = 0;
                {
                    std::unique_lock held(lock);
                    changed.wait(held, [&] { return !free.empty() || insertEnded; });
                    if (insertEnded) break;
                    k = free.front();
                    free.pop_front();
                }
                for (size_t i = 0; i < blocks[k].size(); ++i) {
                    BoundColumn& column = blocks[k][i];
                    select->check(SQLBindCol(select->get(), SQLUSMALLINT(i + 1), SQL_C_WCHAR,
                                             column.values.get(),
                                             SQLLEN(sizeof(SQLWCHAR)) * column.capacityUnits,
                                             column.indicators.data()),
                                  "SQLBindCol");
                }
                const SQLRETURN rc = SQLFetch(select->get());
                if (rc == SQL_NO_DATA) break;
                select->check(rc, "SQLFetch");
                rows[k] = fetched;
                {
                    const std::lock_guard held(lock);
                    filled.push_back(k);
                }
                changed.notify_all();
            }
        } catch (...) {
            readFailure = std::current_exception();
        }
        {
            const std::lock_guard held(lock);
            readEnded = true;
        }
        changed.notify_all();
    });
    // However the insert ends, the read stops and is waited for.
    const auto stopReading = qScopeGuard([&] {
        {
            const std::lock_guard held(lock);
            insertEnded = true;
        }
        changed.notify_all();
        reader.join();
    });

    auto staging = openStaging(path, stagingTable, blocks.front());
    auto insert = std::make_unique<SqliteStatement>(
        *staging, insertStatement(stagingTable, blocks.front().size()));
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (;;) {
        size_t k = 0;
        {
            std::unique_lock held(lock);
            changed.wait(held, [&] { return !filled.empty() || readEnded; });
            if (filled.empty()) break;
            k = filled.front();
            filled.pop_front();
        }
        insertRows(*insert, encoder, blocks[k], rows[k], serverTable);
        {
            const std::lock_guard held(lock);
            free.push_back(k);
        }
        changed.notify_all();
    }
    if (readFailure) std::rethrow_exception(readFailure);
    insert.reset();
    staging->execute("COMMIT");
    staging.reset();
    select.reset();
    source.reset();
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace bench
