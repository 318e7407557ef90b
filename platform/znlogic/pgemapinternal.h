// Internal to the PostgreSQL map store (not installed): the helpers its opening, loading and
// saving share.
#pragma once

#include <QCoreApplication>
#include <QString>

class QSqlError;
class QSqlQuery;

namespace PgEMapSql {

struct StoreText
{
    Q_DECLARE_TR_FUNCTIONS(EMapTree)
};

// The message for a failed statement, by the server's SQLSTATE.
QString describe(const QSqlError& error, const QString& where);
// Runs sql; false (with the failing query's error) when it failed.
bool run(QSqlQuery& query, const QString& sql, QSqlError* error);

} // namespace PgEMapSql
