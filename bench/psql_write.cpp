/*
 * Turns the rows of one SQLite staging table into files psql can replay, and times psql running
 * such a file. One script creates a table and bulk-loads it from a CSV file with \copy; an
 * optional second script creates a table and holds one INSERT per row. WritePsqlFiles prepares a
 * single SELECT and takes the column names for both CREATE TABLE statements from it before any row
 * is stepped. It finishes the copy script first, then streams each row once into the INSERT script
 * and the CSV file together. OutputFile turns any failed open, short write or failed flush into a
 * BenchError.
 */
#include "psql_write.h"

#include <QFile>
#include <optional>

#include "bench_error.h"
#include "external_command.h"
#include "sqlite.h"
#include "standin_login.h"

namespace bench {
namespace {

// Wraps text in quote and doubles each quote inside it, which is the escape used by both SQL
// literals and CSV fields: ab'c with ' gives 'ab''c'.
QByteArray quoted(const QByteArray& text, char quote) {
    QByteArray doubled = text;
    doubled.replace(quote, QByteArray(2, quote));
    return quote + doubled + quote;
}

// Writes every piece or throws; a short file would flatter the figure.
class OutputFile final {
public:
    explicit OutputFile(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail();
    }
    void write(const QByteArray& text) {
        if (m_file.write(text) != text.size()) fail();
    }
    void close() {
        if (!m_file.flush()) fail();
        m_file.close();
    }

private:
    [[noreturn]] void fail() const {
        throw BenchError(m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
    }
    QFile m_file;
};

// Every column is declared VARCHAR(2000), whatever SQLite holds. The names come from the prepared
// statement, which has them before any step, so both scripts can be started before the rows are
// read.
QByteArray createStatement(sqlite3_stmt* rows, const QByteArray& table) {
    QByteArray create = "CREATE TABLE " + table + '(';
    for (int i = 0; i < sqlite3_column_count(rows); ++i)
        create += (i ? ", " : "") + quoted(sqlite3_column_name(rows, i), '"') + " VARCHAR(2000)";
    return create + ");\n";
}

}  // namespace

void WritePsqlFiles(const QString& stagingPath, const QString& stagedTable,
                    const QString& insertTable, const QString& copyTable,
                    const PsqlWriteFiles& files) {
    SqliteDatabase staging(stagingPath);
    SqliteStatement rows(staging, "SELECT * FROM " + quoted(stagedTable.toUtf8(), '`'));
    sqlite3_stmt* stmt = rows.get();
    const int columns = sqlite3_column_count(stmt);
    const QByteArray insertName = quoted(insertTable.toUtf8(), '"');
    const QByteArray copyName = quoted(copyTable.toUtf8(), '"');

    // The copy script is complete and closed before any row is read; it only points at the CSV
    // file that the loop below fills.
    OutputFile copyScript(files.copyScript);
    copyScript.write(createStatement(stmt, copyName));
    copyScript.write("\\copy " + copyName + " FROM " + quoted(files.copyData.toUtf8(), '\'') +
                     " WITH (FORMAT csv)\n");
    copyScript.close();

    std::optional<OutputFile> script;
    // An empty insertScript path means no INSERT script is opened, and every later write to it is
    // skipped.
    if (!files.insertScript.isEmpty()) {
        script.emplace(files.insertScript);
        script->write(createStatement(stmt, insertName));
    }
    OutputFile data(files.copyData);
    const QByteArray insertStart = "INSERT INTO " + insertName + " VALUES(";
    QByteArray line;
    QByteArray csv;
    while (rows.step()) {
        line = insertStart;
        csv.clear();
        for (int i = 0; i < columns; ++i) {
            if (i) {
                line += ", ";
                csv += ',';
            }
            // The text first: asking for the length may otherwise convert twice.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            const int bytes = sqlite3_column_bytes(stmt, i);
            // A Null or an empty text: NULL, which CSV writes as nothing unquoted.
            if (text == nullptr || bytes == 0) {
                line += "NULL";
                continue;
            }
            // The value becomes a SQL literal for the INSERT and a quoted field for the CSV, so
            // commas, quotes and newlines inside it survive both.
            const QByteArray value(text, bytes);
            line += quoted(value, '\'');
            csv += quoted(value, '"');
        }
        if (script) script->write(line + ");\n");
        data.write(csv + '\n');
    }
    if (script) script->close();
    data.close();
}

double RunPsqlScript(const StandinLogin& login, const QString& script) {
    QStringList arguments = login.psqlArguments();
    // -1 runs the whole file as one transaction. Together with ON_ERROR_STOP from the login's
    // arguments, a failing statement stops psql and the transaction is not committed.
    arguments << QStringLiteral("-1") << QStringLiteral("-f") << script;
    return RunTimed({QStringLiteral("psql"), arguments, QString(), login.psqlEnvironment()});
}

}  // namespace bench
