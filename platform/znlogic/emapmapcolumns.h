// Nullable REAL columns of the maps table that later versions added (the plan rectangle, the
// placement on a GIS map): whether a database has them, and adding those missing. Internal to
// the data layer.
#pragma once

#include <QtGlobal>

#include <initializer_list>

struct sqlite3;
class QSqlDatabase;

namespace EMapMapColumns {

using Names = std::initializer_list<const char*>;

// SQLite: whether the maps table has every column of names; adds those missing (inside the
// caller's write transaction; a column an interrupted attempt added already is no failure).
// Returns SQLite's result code.
bool sqliteHas(sqlite3* db, Names names);
int sqliteAdd(sqlite3* db, Names names);

// PostgreSQL: the same. Adding runs in a transaction of its own under the schema's advisory
// lock, and needs the tables' owner; for anyone else the database stays as it is.
bool pgHas(QSqlDatabase& db, Names names);
void pgAdd(QSqlDatabase& db, qint64 schemaLockKey, Names names);

} // namespace EMapMapColumns
