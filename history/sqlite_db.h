#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace dalmora {

// What went wrong with the history's file, as far as the console acts on it.
enum class HistoryFault {
    Damaged,     // no database, or one whose pages or tables do not read: set aside, begun anew
    Locked,      // another program holds it
    Unwritable,  // no permission, a read-only disk, an I/O error, a file of a newer console
    DiskFull,
};

// The one kind of failure of the history's file: what it means to the console, SQLite's result
// code and SQLite's own words.
class HistoryFailure : public std::runtime_error {
public:
    HistoryFailure(HistoryFault fault, int code, const std::string& what)
        : std::runtime_error(what), fault_(fault), code_(code) {}

    [[nodiscard]] HistoryFault fault() const { return fault_; }
    [[nodiscard]] int code() const { return code_; }

private:
    HistoryFault fault_;
    int code_;
};

// SQLite's result code (primary or extended) as the console's kind of fault.
[[nodiscard]] HistoryFault faultOfCode(int code);

namespace sqlite {

// One connection, used by one thread at a time. Every call's result is checked; a failure is
// thrown as HistoryFailure.
class Database {
public:
    enum class Mode { CreateIfMissing, ExistingOnly };

    Database(const std::string& path, Mode mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Statements without parameters or results (schema, pragmas, transactions).
    void exec(std::string_view sql);
    // A pragma's one answer as text ("wal").
    [[nodiscard]] std::string pragmaText(std::string_view sql);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] std::int64_t changes() const;

    // SQLite's last words on this connection, with `code`, as the console's failure.
    [[nodiscard]] HistoryFailure failure(int code) const;
    [[nodiscard]] sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A statement prepared once and run many times. Parameters count from 1, columns from 0.
class Statement {
public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindNull(int index);

    // True while there is a row to read; false when the statement is done. A failure resets the
    // statement before it is thrown.
    [[nodiscard]] bool step();
    // Steps to the end and resets: for statements that change something.
    void run();
    // Ready to run again, every parameter cleared, any read it holds ended.
    void reset();

    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] double real(int column) const;
    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::string text(int column) const;

private:
    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Resets a statement on leaving a scope, so that a query left early ends its read.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement& statement) : statement_(statement) {}
    ~ResetOnExit() { statement_.reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement& statement_;
};

}  // namespace sqlite
}  // namespace dalmora
