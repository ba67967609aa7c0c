#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <map>
#include <stdexcept>

// Where the modules' data live: an SQLite file (the default) or a PostgreSQL database.
struct DatabaseSettings {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    QString sqlitePath = QStringLiteral("data/totem.db");
    QString host;
    int port = 5432;
    QString name;
    QString user;
    QString password;  // empty: libpq's own sources (PGPASSWORD, ~/.pgpass)
    // False once the server serves: a file that went away is out of reach, never replaced by an empty one
    // that would answer every kiosk with no consumer at all.
    bool createSqliteFile = true;
    int lockWaitMs = 2000;
    int statementTimeoutMs = 10000;

    // "postgresql://user[:password]@host[:port]/name", "sqlite:<path>" or a bare file path.
    static DatabaseSettings fromText(const QString& text);
    QString describe() const;  // for logs: never the password
};

// A database failure, sorted by what the caller can tell the kiosk about it.
class StoreError : public std::runtime_error {
public:
    enum class Kind { Unavailable, Busy, Timeout, Failed };
    StoreError(Kind kind, const QString& detail) : std::runtime_error(detail.toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString detail() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};

// One thread's connection. QtSql connections must stay on the thread that made them, so every worker
// owns one; after a failure that may have broken it, the next use opens it again.
class Connection {
public:
    explicit Connection(DatabaseSettings settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs parameterised SQL and returns the positioned-before-first query; raises StoreError.
    // Statements are prepared once per connection and kept.
    QSqlQuery& run(const QString& sql, const QVariantList& values = {});
    // Ends the kept statements' reads, so that an idle connection holds no snapshot of the database.
    void finishStatements();
    // Runs statements that take no values (schema changes, pragmas).
    void execute(const QString& sql);
    void transaction();
    void commit();
    void rollback();
    bool isPostgres() const { return m_settings.engine == DatabaseSettings::Engine::Postgres; }
    // Opens the connection now (applying migrations), raising StoreError when the database is out of reach.
    void ensureOpen();

private:
    QSqlDatabase open();
    QSqlDatabase addDatabase() const;
    void configurePostgres();
    void configureSqlite();
    [[noreturn]] void fail(const QSqlError& error);
    void drop();

    DatabaseSettings m_settings;
    QString m_name;
    bool m_ready = false;
    std::map<QString, QSqlQuery> m_statements;  // node-based: a returned query stays where it is
};

// The moment after which the current thread's statements are interrupted (the per-request time-out).
class StatementDeadline {
public:
    explicit StatementDeadline(int milliseconds);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;
    static bool passed();
};

// Date-times travel to SQL as ISO texts: a QDateTime bound to PostgreSQL is moved to UTC by the driver,
// and SQLite keeps these texts in an order that compares chronologically.
QString sqlTimestamp(const QDateTime& moment);
