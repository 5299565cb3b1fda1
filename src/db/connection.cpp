/*
 * Fronts the engine chosen at open with three handle types: a connection, the result sets it
 * queries and the prepared statements it makes. Each handle holds its engine in a unique_ptr;
 * close() resets it, and any later call throws a DbError through requireOpen or engine() instead
 * of reaching a null engine. Engine calls run inside logged or runLogged, which log a DbError and
 * rethrow it unchanged. Prepared statements check every row's value count before anything runs.
 * beginCommitted stores its rows and any early failure, and finishCommitted must follow to run
 * them or throw that failure.
 */
#include "db/connection.h"

#include <algorithm>
#include <utility>

#include "base/log_categories.h"
#include "db/connection_string_attributes.h"
#include "db/db_error.h"
#include "db/engine.h"

namespace db {
namespace {

// A prepared statement run for many rows logs this many failures, then only
// that more are left out, so a table of failing rows cannot flood the log.
constexpr int LoggedFailuresPerStatement = 10;

// Statement texts are cut in the log: the point is which statement it was.
QString statementForLog(const QString& statement) {
    // A statement of 1,000 characters is logged as its first 400 followed by "...", 403 in all.
    constexpr qsizetype Longest = 400;
    return statement.size() <= Longest ? statement
                                       : statement.left(Longest) + QStringLiteral("...");
}

// One line per failure: what failed, and the driver's SQLSTATE, native code
// and message. Nothing is built unless something failed.
void logFailure(const QString& what, const DbError& error) {
    // A driver that gives no SQLSTATE is logged with "-" in its place.
    qCWarning(lcDb).noquote() << what << "failed: SQLSTATE"
                              << (error.state().isEmpty() ? QStringLiteral("-") : error.state())
                              << "native code" << error.nativeCode()
                              << "message:" << error.description();
}

// Runs the action; a DbError it throws is logged, described by what(), and
// goes on to the caller.
template <typename Action, typename What>
decltype(auto) logged(Action&& action, What&& what) {
    try {
        // decltype(auto) lets the same wrapper return a value, such as a ResultSet or a bool, or
        // nothing for void actions.
        return action();
    } catch (const DbError& error) {
        // what() is only called here, so the description, such as a statement cut for the log, is
        // only built on failure.
        logFailure(what(), error);
        // A bare throw rethrows the caught object itself, not a copy cut down to DbError.
        throw;
    }
}

}  // namespace

ResultSet::ResultSet(std::unique_ptr<ResultEngine> engine) : m_engine(std::move(engine)) {}
ResultSet::ResultSet(ResultSet&&) noexcept = default;
ResultSet& ResultSet::operator=(ResultSet&&) noexcept = default;
ResultSet::~ResultSet() = default;

static ResultEngine& requireOpen(const std::unique_ptr<ResultEngine>& engine) {
    if (!engine) throw DbError(QStringLiteral("The result set is closed."));
    return *engine;
}

int ResultSet::fieldCount() const { return int(requireOpen(m_engine).fieldNames().size()); }

QString ResultSet::fieldName(int index) const {
    const QStringList& names = requireOpen(m_engine).fieldNames();
    // Index -1 or fieldCount() is refused; the valid range is 0 to fieldCount() - 1.
    if (index < 0 || index >= names.size())
        throw DbError(QStringLiteral("Field %1 does not exist.").arg(index));
    return names.at(index);
}

QStringList ResultSet::fieldNames() const { return requireOpen(m_engine).fieldNames(); }

bool ResultSet::next() {
    // requireOpen runs inside the lambda, so calling next() on a closed result set is logged as a
    // failure to read a row as well.
    return logged([&] { return requireOpen(m_engine).next(); },
                  [] { return QStringLiteral("reading a row"); });
}

const Value& ResultSet::value(int index) const {
    const Row& current = row();
    if (index < 0 || static_cast<size_t>(index) >= current.size())
        throw DbError(QStringLiteral("Field %1 does not exist in the current row.").arg(index));
    return current[static_cast<size_t>(index)];
}

const Row& ResultSet::row() const { return requireOpen(m_engine).row(); }

RowView ResultSet::rowView() const { return requireOpen(m_engine).rowView(); }

RowView ResultEngine::rowView() const {
    const Row& values = row();
    // m_views is reused on every call, so the views returned last time are overwritten by the next
    // call.
    m_views.resize(values.size());
    std::transform(values.begin(), values.end(), m_views.begin(),
                   [](const Value& value) { return ViewOf(value); });
    return m_views;
}

void PreparedEngine::execute(RowView values, EmptyText empty) {
    Row row(values.size());
    std::transform(values.begin(), values.end(), row.begin(), [](const ValueView& value) {
        // A present view becomes a Value holding a copy of its text; an absent one stays a null
        // Value.
        return value ? Value(value->toString()) : std::nullopt;
    });
    // The single row goes through the batch overload as a span of length one.
    execute(std::span<const Row>(&row, 1), empty);
}

void ResultSet::close() { m_engine.reset(); }

PreparedStatement::PreparedStatement(std::unique_ptr<PreparedEngine> engine)
    : m_engine(std::move(engine)) {}
PreparedStatement::PreparedStatement(PreparedStatement&&) noexcept = default;
PreparedStatement& PreparedStatement::operator=(PreparedStatement&&) noexcept = default;
PreparedStatement::~PreparedStatement() = default;

static PreparedEngine& requireOpen(const std::unique_ptr<PreparedEngine>& engine) {
    if (!engine) throw DbError(QStringLiteral("The statement is closed."));
    return *engine;
}

int PreparedStatement::parameterCount() const { return requireOpen(m_engine).parameterCount(); }

// Checked before anything runs, so a wrong row never leaves half a batch done.
static void requireValueCount(int parameters, size_t values) {
    // With 3 parameters and a row of 2 values, this throws "The statement takes 3 values, not 2."
    if (values != size_t(parameters))
        throw DbError(
            QStringLiteral("The statement takes %1 values, not %2.").arg(parameters).arg(values));
}

static void requireValueCounts(int parameters, std::span<const Row> rows) {
    // Every row is checked before the engine is called, so one bad row in 1,000 stops the whole
    // batch before any row runs.
    for (const Row& row : rows) requireValueCount(parameters, row.size());
}

void PreparedStatement::execute(const Row& values, EmptyText empty) {
    PreparedEngine& engine = requireOpen(m_engine);
    const std::span<const Row> rows(&values, 1);
    requireValueCounts(engine.parameterCount(), rows);
    // The count check sits outside runLogged, so a wrong count is thrown without being logged or
    // counted.
    runLogged([&] { engine.execute(rows, empty); });
}

void PreparedStatement::execute(RowView values, EmptyText empty) {
    PreparedEngine& engine = requireOpen(m_engine);
    requireValueCount(engine.parameterCount(), values.size());
    runLogged([&] { engine.execute(values, empty); });
}

void PreparedStatement::executeCommitted(std::span<const Row> rows, EmptyText empty) {
    PreparedEngine& engine = requireOpen(m_engine);
    requireValueCounts(engine.parameterCount(), rows);
    // An empty span never reaches the engine.
    if (!rows.empty()) runLogged([&] { engine.executeCommitted(rows, empty); });
}

void PreparedStatement::beginCommitted(std::span<const Row> rows, EmptyText empty) {
    PreparedEngine& engine = requireOpen(m_engine);
    // Each call replaces whatever an earlier begin left, whether or not it was finished.
    m_begun = rows;
    m_begunEmpty = empty;
    m_begunAside = false;
    m_beginFailure = nullptr;
    // With no rows nothing starts, and finishCommitted returns at once.
    if (rows.empty()) return;
    // Failures come at the finish, in order with those of the rows.
    try {
        requireValueCounts(engine.parameterCount(), rows);
        // When the engine returns false, nothing has run yet, and finishCommitted runs the rows
        // through executeCommitted.
        m_begunAside = engine.beginCommitted(rows, empty);
    } catch (...) {
        // Any failure, a wrong value count included, is held back and thrown by finishCommitted.
        m_beginFailure = std::current_exception();
    }
}

void PreparedStatement::finishCommitted() {
    PreparedEngine& engine = requireOpen(m_engine);
    // The begun state is cleared before anything runs, so a second finishCommitted, or one after a
    // failure, finds no rows and returns.
    const std::span<const Row> rows = std::exchange(m_begun, {});
    const bool aside = std::exchange(m_begunAside, false);
    const std::exception_ptr failure = std::exchange(m_beginFailure, nullptr);
    if (rows.empty()) return;
    runLogged([&] {
        // Rethrown inside runLogged, a held DbError is logged and counted like one the engine
        // threw at the finish.
        if (failure) std::rethrow_exception(failure);
        if (aside)
            engine.finishCommitted();
        else
            engine.executeCommitted(rows, m_begunEmpty);
    });
}

void PreparedStatement::cancel() {
    // On a closed statement there is nothing to cancel, and nothing is thrown.
    if (m_engine) m_engine->cancel();
}

void PreparedStatement::runLogged(const std::function<void()>& run) {
    try {
        run();
    } catch (const DbError& error) {
        // Failures 0 to 9 are logged in full, the 11th writes the single notice below, and later
        // ones write nothing, though the count goes on rising.
        if (m_failures < LoggedFailuresPerStatement)
            logFailure(QStringLiteral("running a prepared statement"), error);
        else if (m_failures == LoggedFailuresPerStatement)
            qCWarning(lcDb) << "further failures of this prepared statement are not logged";
        ++m_failures;
        throw;
    }
}

void PreparedStatement::close() { m_engine.reset(); }

Connection::Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

static bool namesStagingProvider(const QString& connectionString) {
    // Blanks before the provider name are ignored, and the match ignores case.
    return connectionString.trimmed().startsWith(QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB."),
                                                 Qt::CaseInsensitive);
}

void Connection::open() {
    // Opening again requires close() first.
    if (m_engine) throw DbError(QStringLiteral("The connection is already open."));
    // The settings are read once, here: setters called after open change nothing in the open
    // engine.
    const ConnectionSettings settings{m_mode, m_cursorLocation, m_commandTimeout,
                                      m_connectionTimeout, m_runContext};
    try {
        m_engine = namesStagingProvider(m_connectionString)
                       ? openSqlite(m_connectionString, settings)
                       : openOdbc(m_connectionString, settings);
    } catch (const DbError& error) {
        // A driver that repeats the password in its message must not carry
        // it into the log, nor into an error box someone sends to support.
        const DbError cleaned(withoutSecrets(error.description(), m_connectionString),
                              error.state(), error.nativeCode(), error.connectionLost());
        logFailure(
            QStringLiteral("connecting with ") + connectionStringWithoutSecrets(m_connectionString),
            cleaned);
        // When removing secrets changed nothing, the original object is rethrown; otherwise the
        // cleaned copy replaces it.
        if (cleaned.description() == error.description()) throw;
        throw cleaned;
    }
}

void Connection::open(const QString& connectionString) {
    // The string is kept even if opening fails, so connectionString() reports what was tried.
    m_connectionString = connectionString;
    open();
}

bool Connection::isOpen() const { return m_engine != nullptr; }

ConnectionEngine& Connection::engine() const {
    if (!m_engine) throw DbError(QStringLiteral("The connection is not open."));
    return *m_engine;
}

static QString statementWhat(const QString& statement) {
    return QStringLiteral("statement \"") + statementForLog(statement) + QLatin1Char('"');
}

void Connection::execute(const QString& statement) {
    // engine() is called inside the action, so using a closed connection is logged with the
    // statement too.
    logged([&] { engine().execute(statement); }, [&] { return statementWhat(statement); });
}

void Connection::executeToEnd(const QString& statement) {
    logged([&] { engine().executeToEnd(statement); }, [&] { return statementWhat(statement); });
}

ResultSet Connection::query(const QString& statement) {
    return logged([&] { return ResultSet(engine().query(statement)); },
                  [&] { return statementWhat(statement); });
}

PreparedStatement Connection::prepare(const QString& statement) {
    return logged([&] { return PreparedStatement(engine().prepare(statement)); },
                  [&] { return QStringLiteral("preparing ") + statementWhat(statement); });
}

void Connection::beginTransaction() {
    logged([&] { engine().beginTransaction(); },
           [] { return QStringLiteral("beginning a transaction"); });
}
void Connection::commit() {
    logged([&] { engine().commit(); }, [] { return QStringLiteral("commit"); });
}
void Connection::rollback() {
    logged([&] { engine().rollback(); }, [] { return QStringLiteral("rollback"); });
}

QString Connection::dbmsName() {
    return logged([&] { return engine().dbmsName(); },
                  [] { return QStringLiteral("asking the server's name"); });
}
ServerLimits Connection::limits() {
    return logged([&] { return engine().limits(); },
                  [] { return QStringLiteral("asking the server's limits"); });
}

// After close, isOpen() is false and open() may be called again; result sets and statements
// already made keep their own engines.
void Connection::close() { m_engine.reset(); }

}  // namespace db
