#pragma once

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <map>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct pg_conn;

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
    // Only when asked (--create-schema, --create-demo): a new SQLite file may be made and the schema written
    // into a database that has none. Otherwise a file that is missing or empty, or a database without the
    // schema, is out of reach, never replaced by an empty network that would answer every kiosk with no
    // consumer at all. Pending migrations of a database that has the schema always run.
    bool createSchema = false;
    int lockWaitMs = 2000;
    int statementTimeoutMs = 10000;

    // "postgresql://user[:password]@host[:port]/name", "sqlite:<path>" or a bare file path. Empty, with the
    // reason in `error`, for another scheme or a URL that does not read.
    static std::optional<DatabaseSettings> fromText(const QString& text, QString* error);
    QString describe() const;  // for logs: never the password
};

// A database failure, sorted by what the caller can tell the kiosk about it. The detail is for the log;
// a remedy, when the operator has one to apply, may be shown to anyone who asks the server's health.
class StoreError : public std::runtime_error {
public:
    enum class Kind { Unavailable, Busy, Timeout, Failed };
    StoreError(Kind kind, const QString& detail, const QString& remedy = {})
        : std::runtime_error(detail.toStdString()), m_kind(kind), m_remedy(remedy) {}
    Kind kind() const { return m_kind; }
    QString detail() const { return QString::fromStdString(what()); }
    QString remedy() const { return m_remedy; }

private:
    Kind m_kind;
    QString m_remedy;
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
    // Raises StoreError (unavailable) while the database holds no branch: an empty network is no network.
    // Looked at once every few seconds while branches are there.
    void requireNetwork();
    bool isPostgres() const { return m_settings.engine == DatabaseSettings::Engine::Postgres; }
    // Opens the connection now (applying migrations), raising StoreError when the database is out of reach.
    void ensureOpen();
    // The driver's own handle of the open connection, for what QtSql does not offer (bulk loading); null
    // for the other engine.
    sqlite3* sqliteHandle();
    pg_conn* postgresHandle();

private:
    QSqlDatabase open();
    QSqlDatabase addDatabase() const;
    void configurePostgres();
    void configureSqliteReading();
    void configureSqliteWriting();
    [[noreturn]] void fail(const QSqlError& error);
    void drop();

    DatabaseSettings m_settings;
    QString m_name;
    bool m_ready = false;
    QDeadlineTimer m_networkChecked;  // expired: look again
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
