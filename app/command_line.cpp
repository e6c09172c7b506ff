/*
 * Reads the command line on two paths that share one parser set-up. answerInformationOptions scans
 * the raw argv for a help or version option and, only when one is there, builds a throwaway
 * QCoreApplication and a parser to print the answer. consoleArguments parses the arguments of a
 * console that runs and yields its folder or an error text. Both go through describe, so the help
 * text and the accepted options are the same on either path.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <string_view>

#include "shell/program_folders.h"

namespace dalmora {

namespace {

// The help and version options and one positional folder are all the parser knows, so any other
// option makes consoleArguments' parse fail.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Dalmora: a console for up to sixteen process and temperature controllers on one RS-485 line\n"
        "(Modbus RTU). It polls them, paints each as its front panel and records their values."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("folder"),
        QStringLiteral("Program folder: holds \"User Setting.ini\", Dalmora.ini, record and event files, "
                       "and COMn links to serial devices. Default: see below."),
        QStringLiteral("[folder]"));
}

// Only these exact strings count; any other argument, a folder included, leaves the decision to
// the console's own parse.
bool asksForInformation(std::string_view argument) {
    return argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all" ||
           argument == "-v" || argument == "--version";
}

QString folderRule() {
    return QStringLiteral(
        "Without a folder argument the program folder is the program's own folder when Picture/ stands\n"
        "beside it (a build or a portable copy), otherwise Dalmora in the user's data folder\n"
        "($XDG_DATA_HOME, or ~/.local/share). This run would use:\n");
}

}  // namespace

// Cheap scan first: without an information option the function returns nullopt having made no
// QCoreApplication at all.
std::optional<int> answerInformationOptions(int argc, char* argv[]) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) asked = asked || asksForInformation(argv[i]);
    if (!asked) return std::nullopt;

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    (void)parser.parse(QCoreApplication::arguments());
    // Version is checked first, so with both --help and --version given only the version is
    // printed.
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    // No folder is made here: --help only tells.
    const ProgramFolders folders =
        decideProgramFolders(parser.positionalArguments().value(0), QCoreApplication::applicationDirPath(),
                             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Help text, then the folder rule, then the folders this run would use. Each folder line is
    // indented two spaces: the format string puts the indent before the first line and the join
    // puts it after each newline.
    std::printf("%s\n%s  %s\n", qPrintable(parser.helpText()), qPrintable(folderRule()),
                qPrintable(folderLines(folders).join(QStringLiteral("\n  "))));
    return 0;
}

ConsoleArguments consoleArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    ConsoleArguments result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
    } else if (parser.positionalArguments().size() > 1) {
        result.error = QStringLiteral("One folder at most: %1").arg(parser.positionalArguments().join(QLatin1Char(' ')));
    } else {
        // value(0) gives an empty string when no folder was given.
        result.folder = parser.positionalArguments().value(0);
    }
    return result;
}

}  // namespace dalmora
