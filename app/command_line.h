#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace dalmora {

// --help and --version, answered on the terminal before any window system is touched, so that
// they work over ssh and on a machine without a desktop. --help names the folders the console
// would use. The exit code when the command line asked for one of them, nothing otherwise.
[[nodiscard]] std::optional<int> answerInformationOptions(int argc, char* argv[]);

// The command line of a console that runs: its one folder argument (empty when none). An
// option the console does not know is an error: the message is in `error`.
struct ConsoleArguments {
    QString folder;
    QString error;
};
[[nodiscard]] ConsoleArguments consoleArguments(const QStringList& arguments);

}  // namespace dalmora
