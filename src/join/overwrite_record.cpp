/*
 * Keeps the pending table overwrites of one staging file as a JSON array in a file beside it, so
 * an overwrite cut short can be found and settled on a later run. add and remove each read the
 * whole list, change it and write it back whole. read never throws; write and the removal of the
 * file throw Failure.
 */
#include "join/overwrite_record.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "base/failure.h"
#include "base/log_categories.h"
#include "base/narrow_to_owner.h"

namespace {

const QString Sid = QStringLiteral("sid");
const QString User = QStringLiteral("user");
const QString Listed = QStringLiteral("listed");
const QString Incoming = QStringLiteral("incoming");
const QString Outgoing = QStringLiteral("outgoing");

}  // namespace

// The record sits at the staging path plus ".overwrites": "run.db" gives "run.db.overwrites".
OverwriteRecord::OverwriteRecord(const QString& stagingPath)
    : m_path(stagingPath + QStringLiteral(".overwrites")) {}

void OverwriteRecord::add(const PendingOverwrite& overwrite) {
    QList<PendingOverwrite> overwrites = read();
    // Dropping equal entries first keeps one entry per overwrite, however often the same one is
    // added.
    overwrites.removeAll(overwrite);
    overwrites << overwrite;
    write(overwrites);
}

void OverwriteRecord::remove(const PendingOverwrite& overwrite) {
    QList<PendingOverwrite> overwrites = read();
    // An entry not in the list leaves the file untouched.
    if (overwrites.removeAll(overwrite) == 0) return;
    if (!overwrites.isEmpty()) return write(overwrites);
    // Once the last entry is gone the file goes too, so an empty list and no file read alike.
    if (QFile::exists(m_path) && !QFile::remove(m_path))
        throw Failure(QStringLiteral("Could not remove ") + m_path + QStringLiteral("."));
}

QList<PendingOverwrite> OverwriteRecord::read() const {
    QFile file(m_path);
    // No file means no pending overwrite, not an error.
    if (!file.exists()) return {};
    QJsonParseError error{};
    const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll(), &error)
                                       : QJsonDocument();
    // A file that cannot be opened, does not parse or is not an array at its top is warned about
    // and read as empty. The warning gives the file error when there is one, and the parse error
    // otherwise.
    if (!document.isArray()) {
        qCWarning(lcJoin).noquote()
            << QStringLiteral("%1 cannot be read: %2")
                   .arg(m_path, file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : error.errorString());
        return {};
    }
    QList<PendingOverwrite> overwrites;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject o = value.toObject();
        // A field that is missing from an entry, or is not a string, becomes an empty string.
        overwrites << PendingOverwrite{o.value(Sid).toString(), o.value(User).toString(),
                                       o.value(Listed).toString(), o.value(Incoming).toString(),
                                       o.value(Outgoing).toString()};
    }
    return overwrites;
}

void OverwriteRecord::write(const QList<PendingOverwrite>& overwrites) {
    QJsonArray array;
    for (const PendingOverwrite& o : overwrites)
        array.append(QJsonObject{{Sid, o.sid},
                                 {User, o.user},
                                 {Listed, o.listed},
                                 {Incoming, o.incoming},
                                 {Outgoing, o.outgoing}});
    // Whole or not at all: a record cut short would lose every name in it.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(array).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        throw Failure(QStringLiteral("Could not write ") + m_path + QStringLiteral(": ") +
                      file.errorString());
    NarrowToOwner(m_path);
}
