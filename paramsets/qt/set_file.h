#pragma once

#include <QString>

#include <optional>
#include <string>

#include "paramsets/parameter_set.h"

// Parameter set files on the disk.
namespace dalmora::paramsets {

struct SetFile {
    enum class Outcome { Read, Unreadable, NotASet };
    Outcome outcome = Outcome::Unreadable;
    std::optional<ParameterSet> set;
    std::string why;  // the system's reason, or what makes it no set
};

// The set in the file at `path`. A file larger than any set is not read beyond what tells so.
[[nodiscard]] SetFile readSetFile(const QString& path);

// The set written to `path` whole or not at all: into a new file beside it, then put in its
// place, so that a failure (a full disk) leaves the file that was there as it was. The reason of
// a failure, or none.
[[nodiscard]] std::optional<std::string> writeSetFile(const QString& path, const ParameterSet& set);

}  // namespace dalmora::paramsets
