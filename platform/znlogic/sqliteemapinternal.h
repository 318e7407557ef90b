// Internal to the SQLite map store (not installed): the helpers its opening, loading and
// saving share.
#pragma once

#include <QCoreApplication>
#include <QString>

struct sqlite3;

namespace SqliteEMapSql {

// The store's messages reach the operator as the map tree's, so they share its translation
// context; a declared context (not a helper function) is what lupdate can follow.
struct StoreText
{
    Q_DECLARE_TR_FUNCTIONS(EMapTree)
};

QString sqliteMessage(sqlite3* db);
// The message for a failed read or write, by SQLite's result code.
QString describe(sqlite3* db, int rc, const QString& path);
int exec(sqlite3* db, const char* sql);

// The triggers that count every write to the maps (see sqliteemapschema.cpp).
QByteArray triggerSql();
// The stored tree's revision; a file written before revisions were counted has none (0).
int readRevision(sqlite3* db, qint64* revision);
// Whether the file has every trigger that counts the writes to the maps (files written before
// they existed have none).
bool hasTriggers(sqlite3* db);

} // namespace SqliteEMapSql
