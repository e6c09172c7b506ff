#pragma once

#include <string>
#include <string_view>

#include "console/event_journal.h"
#include "drivers/record_file_system_os.h"

namespace dalmora {

// The journal's daily files on the computer's disk, appended the way record rows are: opened,
// locked without waiting, written whole or not at all, closed.
class DiskEventFile final : public EventFile {
public:
    void appendLines(const std::string& path, std::string_view text) override { files_.appendLines(path, text); }

private:
    OsRecordFileSystem files_;
};

}  // namespace dalmora
