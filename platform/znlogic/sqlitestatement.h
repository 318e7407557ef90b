// Internal to the SQLite map store (not installed): a prepared statement with bound
// parameters that finalizes itself.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>
#include <sqlite3.h>

namespace SqliteEMapSql {

// A prepared statement that finalizes itself.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return _rc == SQLITE_OK && _stmt; }
    int rc() const { return _rc; }
    sqlite3_stmt* get() const { return _stmt; }

    void bind(int i, const QString& text)
    {
        sqlite3_bind_text16(_stmt, i, text.utf16(), int(text.size() * sizeof(char16_t)),
                            SQLITE_STATIC);
    }
    void bindNullable(int i, const QString& text)
    {
        if (text.isEmpty())
            sqlite3_bind_null(_stmt, i);
        else
            bind(i, text);
    }
    void bind(int i, double value) { sqlite3_bind_double(_stmt, i, value); }
    void bind(int i, int value) { sqlite3_bind_int(_stmt, i, value); }

    // Runs an INSERT or UPDATE and makes it ready for the next row.
    int run()
    {
        const int rc = sqlite3_step(_stmt);
        sqlite3_reset(_stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    QString text(int column) const
    {
        const auto data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
        return data ? QString::fromUtf8(data, sqlite3_column_bytes(_stmt, column)) : QString();
    }
    // The column's text; when it equals previous (whose UTF-8 form is previousUtf8), previous
    // itself, shared rather than decoded and allocated again. Consecutive rows mostly name the
    // same map.
    QString textLike(int column, const QString& previous, QByteArray* previousUtf8) const
    {
        const auto data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
        if (!data)
            return QString();
        const int bytes = sqlite3_column_bytes(_stmt, column);
        if (!previous.isNull() && previousUtf8->size() == bytes &&
            std::memcmp(previousUtf8->constData(), data, size_t(bytes)) == 0)
            return previous;
        *previousUtf8 = QByteArray(data, bytes);
        return QString::fromUtf8(data, bytes);
    }
    double real(int column) const { return sqlite3_column_double(_stmt, column); }

    int integer(int column) const { return sqlite3_column_int(_stmt, column); }

private:
    sqlite3_stmt* _stmt = nullptr;
    int _rc;
};

} // namespace SqliteEMapSql
