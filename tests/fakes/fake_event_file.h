#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "console/event_journal.h"

namespace dalmora::testing {

// Event files in memory. While `failure` is set every append throws it and writes nothing.
class FakeEventFile : public EventFile {
public:
    void appendLines(const std::string& path, std::string_view text) override {
        ++appends;
        if (failure) throw *failure;
        files[path] += text;
    }

    std::map<std::string, std::string> files;
    std::optional<Error> failure;
    int appends = 0;
};

}  // namespace dalmora::testing
