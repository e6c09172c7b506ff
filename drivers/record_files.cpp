/*
 * Writes each slot's live readings as comma-separated rows into record files in the program
 * folder, one file per run, and reports failed writes. Append_Record_Row chooses or starts the
 * slot's file, builds the heading and row with columnNameLine and recordDataLine, and hands both
 * to the RecordFileSystem in a single append. Per-slot state (file name, row count, pending
 * heading) lives in records_ and is cleared by resetSlot. A file held by another program switches
 * that slot's recording off through interruptRecording. Any other failure goes through
 * reportFailure and reportRowFailure, as the model's RecordFailurePolicy chooses, and recording
 * stays on.
 */
#include "drivers/record_files.h"

#include <exception>
#include <utility>

#include "link/text.h"

namespace dalmora {

namespace {

// Two digits, as the time field and the file name show every number.
void appendTwoDigits(std::string& out, int value) {
    // Keeps only the last two digits and folds negatives upward: 2031 gives "31", 7 gives "07", -3
    // gives "97".
    value %= 100;
    if (value < 0) value += 100;
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// Control bytes, DEL, the path separators and : * ? " < > | are refused; bytes from 0x80 up pass,
// so UTF-8 names stay readable.
bool forbiddenInFileName(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return true;
        default:
            return false;
    }
}

// Either separator counts, so pathOf adds none to a folder that already ends in '/' or '\'.
bool endsWithSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

constexpr char kFolderSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

const std::string kAttentionWrong = "Attention! Wrong";

}  // namespace

// No separator is added between pieces here, unlike recordDataLine, which puts ',' before each
// value.
std::string columnNameLine(const RecordColumns& columns) {
    std::string line = "Time";
    for (const std::string_view piece : columns.namePieces) line += piece;
    return line;
}

// Gives "hh:mm:ss" then ",text" for each register in columns.registers order; 9:05:03 with two
// registers becomes "09:05:03,<first>,<second>".
std::string recordDataLine(const RecordColumns& columns, const LiveValueTable& values,
                           const LocalDateTime& time) {
    std::string line;
    appendTwoDigits(line, time.hour);
    line += ':';
    appendTwoDigits(line, time.minute);
    line += ':';
    appendTwoDigits(line, time.second);
    for (const int reg : columns.registers) {
        line += ',';
        line += values.text(reg);
    }
    return line;
}

// Each forbidden byte becomes '_' one for one, so the length is kept: "A/B:1" becomes "A_B_1".
std::string safeFileNamePart(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        if (forbiddenInFileName(static_cast<unsigned char>(c))) c = '_';
    }
    return safe;
}

// Year (last two digits), month, day, hour and minute at two digits each, so runs of the same
// model and station started in the same minute share one name and the later run appends its
// heading to that file.
std::string recordFileBaseName(std::string_view model, std::string_view station,
                               const LocalDateTime& started) {
    std::string name = safeFileNamePart(trimmed(model));
    name += ' ';
    name += safeFileNamePart(trimmed(station));
    name += ' ';
    appendTwoDigits(name, started.year);
    appendTwoDigits(name, started.month);
    appendTwoDigits(name, started.day);
    appendTwoDigits(name, started.hour);
    appendTwoDigits(name, started.minute);
    return name;
}

// Only stores references and the folder; no file is touched until the first row.
RecordWriter::RecordWriter(SharedState& state, RecordFileSystem& files, LocalClock& clock,
                           Notifier& notifier, RecordIndicator& indicator, std::string programFolder)
    : state_(state),
      files_(files),
      clock_(clock),
      notifier_(notifier),
      indicator_(indicator),
      programFolder_(std::move(programFolder)) {}

// Throws Error kSubscriptOutOfRange for a slot outside 0 to kSlotCount - 1; the read accessors
// below all go through it.
const RecordWriter::SlotRecord& RecordWriter::record(int slot) const {
    if (slot < 0 || slot >= kSlotCount) {
        throw Error(error_number::kSubscriptOutOfRange, "Subscript out of range");
    }
    return records_[static_cast<std::size_t>(slot)];
}

const std::string& RecordWriter::Record_File_Name(int slot) const { return record(slot).Record_File_Name; }

std::int32_t RecordWriter::Record_Row_Count(int slot) const { return record(slot).Record_Row_Count; }

std::string RecordWriter::recordFilePath(int slot) const { return pathOf(record(slot).Record_File_Name); }

// An out-of-range slot is ignored here, unlike the accessors. The pending heading makes the next
// row start a new file.
void RecordWriter::resetSlot(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    SlotRecord& current = records_[static_cast<std::size_t>(slot)];
    current = SlotRecord{};
    current.columnNamesPending = true;
}

// An empty folder leaves a bare name, resolved against the working directory.
std::string RecordWriter::pathOf(const std::string& baseName) const {
    std::string path = programFolder_;
    if (!path.empty() && !endsWithSeparator(path)) path += kFolderSeparator;
    path += baseName;
    path += kRecordFileExtension;
    return path;
}

// Does nothing for an out-of-range slot or one whose recording is off. Every failure is caught
// below, so a poll step never ends in an exception.
void RecordWriter::Append_Record_Row(int slot, const RecordModel& model, const LiveValueTable& values) noexcept {
    if (slot < 0 || slot >= kSlotCount) return;
    const Slot& meter = state_.slots[static_cast<std::size_t>(slot)];
    if (!meter.Record_On) return;
    SlotRecord& current = records_[static_cast<std::size_t>(slot)];
    const RecordFailurePolicy& policy = model.onFailure;

    // step names the stage that failed and is shown as the line of the failure report. Only a
    // permission error at kWriteRow is treated as a held file.
    int step = kChooseFile;
    std::string path;
    try {
        // One reading of the clock names a new file and stamps the row, so both agree.
        const LocalDateTime now = clock_.now();
        path = pathOf(current.Record_File_Name);

        // Before the first row since start-up the name is empty and ".Csv" is not there, so
        // every run begins a new file; so does a file deleted or moved away while recording.
        std::string text;
        // Three causes start a new file: a pending heading (first row, or after resetSlot or a
        // failed first append), a file that is gone, or kMaxRecordRows data rows reached. The
        // heading is not counted.
        if (current.columnNamesPending || !files_.exists(path) || current.Record_Row_Count >= kMaxRecordRows) {
            current.Record_Row_Count = 0;
            current.Record_File_Name = recordFileBaseName(meter.Slot_Model, meter.Slot_Station, now);
            current.columnNamesPending = true;
            path = pathOf(current.Record_File_Name);
            text = columnNameLine(model.Record_Columns);
            text += kLineEnd;
        }

        step = kBuildRow;
        text += recordDataLine(model.Record_Columns, values, now);
        text += kLineEnd;

        // The column names and the row go in one append: a file never gets a heading without
        // its first row, or a row without its heading.
        step = kWriteRow;
        files_.appendLines(path, text);
        // Updated only after the whole append landed. After a failure the heading stays pending,
        // so the next row picks a fresh name and sends the heading again.
        current.columnNamesPending = false;
        ++current.Record_Row_Count;
    } catch (const Error& error) {
        try {
            // A permission error met before the write stage is reported like any other failure and
            // keeps recording on.
            if (error.number() == error_number::kPermissionDenied && step == kWriteRow) {
                interruptRecording(slot, path, policy);
            } else {
                reportFailure(slot, policy, step, error);
            }
        } catch (...) {
            // A report that cannot be shown must not stop the poll.
        }
    } catch (const std::exception& failure) {
        try {
            reportFailure(slot, policy, step, Error(file_error_number::kInternalError, failure.what()));
        } catch (...) {
        }
    }
}

// Recording stays on: rows resume by themselves once the cause (a full disk) is gone.
void RecordWriter::reportFailure(int slot, const RecordFailurePolicy& policy, int step, const Error& error) {
    if (policy.failureInStatusBar) indicator_.showRecordFailure(slot, recordFailureText(slot, error));
    reportRowFailure(notifier_, policy, slot, step, error);
}

// Slot 0 with "Disk full" gives "Record of No.1 Slot failed : Disk full".
std::string recordFailureText(int slot, const Error& error) {
    return "Record of No." + std::to_string(slot + 1) + " Slot failed : " + error.description();
}

// Another program holds the file. Writing on would only fail row after row, so recording of this
// slot stops until the operator switches it on again; the other slots carry on.
void RecordWriter::interruptRecording(int slot, const std::string& path, const RecordFailurePolicy& policy) {
    // No bounds check here; Append_Record_Row has already checked the slot.
    state_.slots[static_cast<std::size_t>(slot)].Record_On = false;
    indicator_.showRecording(slot, false);
    for (int i = 0; i < policy.beepsOnFileHeld; ++i) notifier_.beep();
    notifier_.showMessage(MessageKind{kAttentionWrong, error_number::kPermissionDenied, slot, {}},
                          "Your record file " + path + " Suspected of being forced to open other programs" +
                              "\r\nRecord has been interrupted",
                          MessageIcon::Exclamation);
}

// The beep count and the kind of box come from the policy. None passes the English text on without
// a box, while the other two show it with an exclamation icon.
void reportRowFailure(Notifier& notifier, const RecordFailurePolicy& policy, int slot, int line, const Error& error) {
    for (int i = 0; i < policy.beepsOnOtherFailure; ++i) notifier.beep();
    const std::string lineText = std::to_string(line);
    const std::string code = std::to_string(error.number());
    const std::string english =
        "Wrong line: " + lineText + "\r\nWrong code: " + code + "\r\nWrong reasons: " + error.description();
    switch (policy.otherFailureBox) {
        case RecordErrorBox::None:
            notifier.reportQuietly(slot, english);
            return;
        case RecordErrorBox::Chinese:
            notifier.showMessage(MessageKind{"注意!發生錯誤", error.number(), slot, {}},
                                 "錯誤行號: " + lineText + "\r\n錯誤代碼: " + code + "\r\n錯誤原因: " + error.description(),
                                 MessageIcon::Exclamation);
            return;
        case RecordErrorBox::English:
            notifier.showMessage(MessageKind{kAttentionWrong, error.number(), slot, {}}, english,
                                 MessageIcon::Exclamation);
            return;
    }
}

}  // namespace dalmora
