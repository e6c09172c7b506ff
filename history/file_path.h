#pragma once

#include <filesystem>
#include <string>

namespace dalmora {

// The history's paths are UTF-8, as SQLite takes them; the standard library reads a plain
// string in the system's code page on Windows.
[[nodiscard]] inline std::filesystem::path filePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace dalmora
