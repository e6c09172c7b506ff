/*
 * Wraps one SQLite connection and its prepared statements so that every failing call is thrown as
 * a HistoryFailure, whose fault faultOfCode picks from the result code. A Statement keeps a
 * reference to its Database and builds its failures from that connection's last message, so the
 * Database must outlive it. A statement runs as bind, then step until false, then reset, which
 * also clears the bindings, so each run binds afresh.
 */
#include "history/sqlite_db.h"

#include <sqlite3.h>

#include <limits>

namespace dalmora {

// Extended codes keep their primary code in the low byte, so masking with 0xFF sorts both alike:
// an extended busy code lands on Locked, an extended I/O error on Unwritable.
HistoryFault faultOfCode(int code) {
    switch (code & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    // A statement of ours that does not prepare: the tables in the file are not the console's.
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
        return HistoryFault::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HistoryFault::Locked;
    case SQLITE_FULL:
        return HistoryFault::DiskFull;
    default:
        return HistoryFault::Unwritable;
    }
}

namespace sqlite {

namespace {

// SQLite takes lengths as int, so a view longer than INT_MAX is passed as INT_MAX bytes rather
// than as a wrapped negative length.
int sizeOf(std::string_view text) {
    return text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(text.size());
}

}  // namespace

Database::Database(const std::string& path, Mode mode) {
    // NOMUTEX leaves the connection without a lock of its own, which is why only one thread at a
    // time may use it.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands back a connection even when it fails, for its message.
        const HistoryFailure failed = db_ != nullptr ? failure(result) : HistoryFailure(faultOfCode(result), result,
                                                                                         sqlite3_errstr(result));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw failed;
    }
    // Turned on so that failures carry extended codes, which faultOfCode masks back to their
    // primary code.
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() {
    // Every statement is finalized by its owner before; close_v2 copes with one left behind.
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

void Database::exec(std::string_view sql) {
    // Copied because sqlite3_exec reads up to a terminating NUL, which a string_view need not
    // have.
    const std::string text(sql);
    const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) throw failure(result);
}

std::string Database::pragmaText(std::string_view sql) {
    Statement statement(*this, sql);
    return statement.step() ? statement.text(0) : std::string();
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(db_);
}

HistoryFailure Database::failure(int code) const {
    std::string what = sqlite3_errstr(code);
    const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : nullptr;
    // SQLite's generic words for the code come first; the connection's message is added only when
    // it says something more.
    if (message != nullptr && what != message) what += std::string(": ") + message;
    return HistoryFailure(faultOfCode(code), code, what);
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
    // The length is passed, so the view needs no NUL; PERSISTENT tells SQLite that the statement
    // is kept and reused.
    const int result = sqlite3_prepare_v3(db.handle(), sql.data(), sizeOf(sql), SQLITE_PREPARE_PERSISTENT,
                                          &statement_, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement_);
        throw db.failure(result);
    }
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    const int result = sqlite3_bind_int64(statement_, index, value);
    if (result != SQLITE_OK) throw db_.failure(result);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the view may end before the statement
    // steps.
    const int result = sqlite3_bind_text(statement_, index, text.data(), sizeOf(text), SQLITE_TRANSIENT);
    if (result != SQLITE_OK) throw db_.failure(result);
    return *this;
}

Statement& Statement::bindNull(int index) {
    const int result = sqlite3_bind_null(statement_, index);
    if (result != SQLITE_OK) throw db_.failure(result);
    return *this;
}

bool Statement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // Built before reset, so that the message read is the one the failing step left.
    const HistoryFailure failed = db_.failure(result);
    reset();
    throw failed;
}

void Statement::run() {
    // Resets on both a normal end and a throw from step, so the next run starts fresh with no
    // bindings.
    ResetOnExit resetting(*this);
    while (step()) {
    }
}

void Statement::reset() {
    // The result of reset repeats the last step's, which has been told already.
    sqlite3_reset(statement_);
    // Parameters not bound again before the next step read as NULL.
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    // The text is fetched before the byte count so that the count is of the text form. A NULL
    // column gives an empty string, the same as empty text, so only isNull tells them apart.
    const unsigned char* text = sqlite3_column_text(statement_, column);
    const int bytes = sqlite3_column_bytes(statement_, column);
    if (text == nullptr || bytes <= 0) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

}  // namespace sqlite
}  // namespace dalmora
