/*
 * Replaces a listed Oracle table with new rows without losing its old ones. The rows are written
 * into an incoming table under a random name; then the listed table is renamed to an outgoing
 * name, the incoming one takes the listed name, and the outgoing one is dropped.
 * ListedTableReplacement runs these steps and marks each in an OverwriteState it shares with the
 * caller. It keeps the three names in an OverwriteRecord from begin until the tables are settled.
 * OverwriteCutShort logs from that state where the rows are when the program ends mid-step, and
 * SettleInterruptedOverwrites finishes or undoes a login's recorded overwrites on a later run.
 */
#include "join/replace_listed_table.h"

#include <QRandomGenerator>
#include <optional>

#include "base/failure.h"
#include "base/log_categories.h"
#include "base/run_context.h"
#include "db/connection.h"
#include "db/quoted_names.h"
#include "oracle/oracle_connection_string.h"
#include "oracle/oracle_login.h"

namespace {

// Short, for servers that allow 30 characters.
PendingOverwrite freshNames(const OracleLogin& login, const QString& name) {
    // The tag is one random 32-bit number written as eight zero-padded upper-case hex digits:
    // 0x1A2B gives 00001A2B, so the names are QM_NEW_00001A2B and QM_OLD_00001A2B, fifteen
    // characters each.
    const QString tag = QStringLiteral("%1")
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                            .toUpper();
    return {login.sid, login.user, name, QStringLiteral("QM_NEW_") + tag,
            QStringLiteral("QM_OLD_") + tag};
}

QString renameStatement(const QString& from, const QString& to) {
    return QStringLiteral("ALTER TABLE ") + OracleName(from) + QStringLiteral(" RENAME TO ") +
           OracleName(to);
}
QString dropStatement(const QString& table) {
    return QStringLiteral("DROP TABLE ") + OracleName(table);
}

void info(const QString& text) { qCInfo(lcJoin).noquote() << text; }
void warning(const QString& text) { qCWarning(lcJoin).noquote() << text; }

}  // namespace

// Gives the number of rows to count as written when the program ends during an overwrite. The
// count is unchanged when no step was under way or when the new table already had the name.
// Otherwise it is zero, since the listed table may not hold the new rows.
qint64 OverwriteCutShort(const OverwriteState& state, qint64 written) {
    const QString listed = OracleName(state.tables.listed);
    const QString incoming = OracleName(state.tables.incoming);
    const QString outgoing = OracleName(state.tables.outgoing);
    const QString settles = QStringLiteral("; the next run of this login settles the tables");
    switch (state.step) {
        case OverwriteStep::None:
            return written;
        case OverwriteStep::Writing:
            warning(QStringLiteral("%1 keeps its rows: the program ended while the new rows were "
                                   "written; %2 holds the %3 rows written")
                        .arg(listed, incoming, QString::number(written)) +
                    settles);
            return 0;
        case OverwriteStep::MovingOldAside:
            warning(QStringLiteral("the program ended while %1 was renamed %2: its old rows are "
                                   "under one of the two names, the new rows in %3")
                        .arg(listed, outgoing, incoming) +
                    settles);
            return 0;
        case OverwriteStep::TakingName:
            warning(QStringLiteral("the program ended while %1 was renamed %2: the new rows are "
                                   "under one of the two names, the old rows in %3")
                        .arg(incoming, listed, outgoing) +
                    settles);
            return 0;
        case OverwriteStep::DroppingOld:
            warning(QStringLiteral("%1 holds the new rows; the program ended while its old rows "
                                   "in %2 were dropped")
                        .arg(listed, outgoing) +
                    settles);
            return written;
        case OverwriteStep::PuttingBack:
            warning(QStringLiteral("the program ended while the old rows of %1 were put back "
                                   "from %2, and the new rows in %3 dropped")
                        .arg(listed, outgoing, incoming) +
                    settles);
            return 0;
    }
    return 0;
}

ListedTableReplacement::ListedTableReplacement(db::Connection& oracle, const OracleLogin& login,
                                               const QString& name, const QString& stagingPath,
                                               OverwriteState& state)
    : m_oracle(oracle), m_record(stagingPath), m_state(state) {
    // The shared state takes fresh names and no step here, so a run cut short reports only this
    // overwrite.
    m_state = {freshNames(login, name), OverwriteStep::None};
}

void ListedTableReplacement::begin() {
    // The names are recorded before the step says Writing: once the incoming table can exist, a
    // later run can find it through the record.
    m_record.add(m_state.tables);
    m_state.step = OverwriteStep::Writing;
    info(QStringLiteral("overwriting %1: the new rows are written into %2, and %1 keeps its rows "
                        "until %2 is whole")
             .arg(OracleName(m_state.tables.listed), OracleName(m_state.tables.incoming)));
}

void ListedTableReplacement::replace() {
    const PendingOverwrite& t = m_state.tables;
    const QString listed = OracleName(t.listed);
    std::exception_ptr moveFailure;
    // Each step is marked before its statement runs, so a run cut short reports the statement that
    // was under way.
    m_state.step = OverwriteStep::MovingOldAside;
    // A failed first rename is kept rather than thrown, and the incoming table still tries to take
    // the name; that failure surfaces only later.
    const bool moved = run(renameStatement(t.listed, t.outgoing), &moveFailure);
    if (moved)
        info(QStringLiteral("%1 keeps its old rows as %2 while %3 takes its name")
                 .arg(listed, OracleName(t.outgoing), OracleName(t.incoming)));
    std::exception_ptr failure;
    m_state.step = OverwriteStep::TakingName;
    if (!run(renameStatement(t.incoming, t.listed), &failure)) {
        putBack(moved, false);
        // The first rename's failure, when there was one, is reported in place of the second's.
        std::rethrow_exception(moveFailure ? moveFailure : failure);
    }
    m_state.step = OverwriteStep::DroppingOld;
    if (moved && !run(dropStatement(t.outgoing), &failure)) {
        // Something depends on the old table: it stays, under its name.
        putBack(moved, true);
        std::rethrow_exception(failure);
    }
    m_named = true;
    info(QStringLiteral("%1 now holds the new rows").arg(listed));
    settled();
    // The swap went through, yet a failed first rename still reaches the caller as a failure.
    if (moveFailure) std::rethrow_exception(moveFailure);
}

// Drops the incoming table unless the connection is known to be lost. If the drop succeeds, the
// record entry goes; otherwise it stays for the next run's settling. Either way the step ends at
// None, and the text returned names the listed table and why it keeps its rows.
QString ListedTableReplacement::keep(const QString& why, bool connectionLost) {
    const PendingOverwrite& t = m_state.tables;
    const QString listed = OracleName(t.listed);
    const QString incoming = OracleName(t.incoming);
    QString kept = QStringLiteral("%1 keeps its old rows: %2.").arg(t.listed, why);
    if (!connectionLost && run(dropStatement(t.incoming))) {
        info(QStringLiteral("%1 keeps its rows: %2; %3 is dropped").arg(listed, why, incoming));
        settled();
        return kept;
    }
    warning(QStringLiteral("%1 keeps its rows: %2; the new rows written are left in %3 until the "
                           "next run of this login drops it")
                .arg(listed, why, incoming));
    m_state.step = OverwriteStep::None;
    return kept;
}

// Undoes the moves: the new table leaves the name (when it took it), the old
// one comes back (when it left), and the new one is dropped. Each step is
// tried alone, and the log tells where each table is once it is known.
void ListedTableReplacement::putBack(bool moved, bool newHasTheName) {
    const PendingOverwrite& t = m_state.tables;
    const QString listed = OracleName(t.listed);
    const QString incoming = OracleName(t.incoming);
    const QString outgoing = OracleName(t.outgoing);
    m_state.step = OverwriteStep::PuttingBack;
    // If the new table cannot leave the listed name, the old one cannot return to it. Putting back
    // stops here, and the record entry is left for the next run.
    if (newHasTheName && !run(renameStatement(t.listed, t.incoming))) {
        warning(QStringLiteral("%1 holds the new rows, and its old rows are kept in %2")
                    .arg(listed, outgoing));
        m_state.step = OverwriteStep::None;
        return;
    }
    const bool oldBack = !moved || run(renameStatement(t.outgoing, t.listed));
    if (moved && oldBack) info(QStringLiteral("%1 holds its old rows again").arg(listed));
    if (!oldBack)
        warning(QStringLiteral("the old rows of %1 are kept in %2").arg(listed, outgoing));
    const bool newGone = run(dropStatement(t.incoming));
    if (!newGone)
        warning(QStringLiteral("the new rows meant for %1 are left in %2").arg(listed, incoming));
    // The record entry goes only when every table is back where it started; otherwise it stays for
    // the next run. In both cases the step is cleared, so OverwriteCutShort no longer warns.
    if (oldBack && newGone)
        settled();
    else
        m_state.step = OverwriteStep::None;
}

// Only Failure is caught and turned into false, with its exception stored when a place is given;
// any other exception passes through.
bool ListedTableReplacement::run(const QString& statement, std::exception_ptr* failure) {
    try {
        m_oracle.executeToEnd(statement);
        return true;
    } catch (const Failure&) {
        if (failure) *failure = std::current_exception();
        return false;
    }
}

// Nothing of the overwrite is left under a name of its own.
void ListedTableReplacement::settled() {
    m_state.step = OverwriteStep::None;
    try {
        // A record that cannot be rewritten is only warned about. The tables are already settled,
        // and settling the stale entry later finds no outgoing or incoming table and so does
        // nothing.
        m_record.remove(m_state.tables);
    } catch (const Failure& failure) {
        warning(failure.description());
    }
}

namespace {

// Settles one overwrite's tables.
void settle(db::Connection& oracle, const PendingOverwrite& t) {
    // A table exists when the current user's table dictionary has a row with its exact name.
    const auto exists = [&](const QString& name) {
        db::ResultSet found =
            oracle.query(QStringLiteral("SELECT table_name FROM user_tables WHERE table_name = ") +
                         QuotedText(name));
        return found.next();
    };
    const QString listed = OracleName(t.listed);
    const QString incoming = OracleName(t.incoming);
    const QString outgoing = OracleName(t.outgoing);
    // Whether the incoming table is left is checked before any rename. That answer decides between
    // the two cases where both the listed and the outgoing tables exist.
    const bool newLeft = exists(t.incoming);
    if (exists(t.outgoing)) {
        if (!exists(t.listed)) {
            oracle.executeToEnd(renameStatement(t.outgoing, t.listed));
            info(QStringLiteral("an earlier run was cut short: %1 holds its old rows again, "
                                "from %2")
                     .arg(listed, outgoing));
        } else if (!newLeft) {
            // The new table took the name before the run ended.
            oracle.executeToEnd(dropStatement(t.outgoing));
            info(QStringLiteral("an earlier run was cut short: %1 holds the new rows, and its "
                                "old rows in %2 are dropped")
                     .arg(listed, outgoing));
        } else {
            // A table was made under the listed name since: the old rows stay
            // where they are, for the user to judge.
            warning(QStringLiteral("an earlier run was cut short: the old rows of %1 are kept "
                                   "in %2, since a table named %1 was made meanwhile")
                        .arg(listed, outgoing));
        }
    }
    // An incoming table that is left is dropped whichever outgoing case applied, and also when
    // there was no outgoing table.
    if (newLeft) {
        oracle.executeToEnd(dropStatement(t.incoming));
        info(QStringLiteral("an earlier run was cut short: %1, the unfinished new rows for %2, "
                            "is dropped")
                 .arg(incoming, listed));
    }
}

}  // namespace

// Settles only the overwrites recorded for this login, and opens a connection only when there is
// at least one; entries of other logins stay in the record.
void SettleInterruptedOverwrites(const OracleLogin& login, const QString& stagingPath,
                                 RunContext* context) {
    OverwriteRecord record(stagingPath);
    QList<PendingOverwrite> mine;
    for (const PendingOverwrite& overwrite : record.read())
        if (overwrite.sameLogin(login.sid, login.user)) mine << overwrite;
    if (mine.isEmpty()) return;
    try {
        db::Connection oracle;
        oracle.setRunContext(context);
        oracle.open(OracleConnectionString(login));
        for (const PendingOverwrite& overwrite : mine) {
            settle(oracle, overwrite);
            // Each entry leaves the record only after its tables are settled, so a failure part
            // way keeps that entry and every later one for another run.
            record.remove(overwrite);
        }
    } catch (const Failure& failure) {
        warning(QStringLiteral("the tables an earlier run left are not settled: ") +
                failure.description());
    } catch (const RunAbandoned&) {
        // The program is ending: the record stays for the next run.
    }
}
