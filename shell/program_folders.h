#pragma once

#include <QString>
#include <QStringList>

namespace dalmora {

// Where a run of the console keeps its files. The program folder holds "User Setting.ini",
// Dalmora.ini, the record and event files and the history; the picture folder holds the splash
// animation and the hand cursor.
struct ProgramFolders {
    enum class Origin {
        CommandLine,     // the folder the operator named when starting the console
        BesideProgram,   // Picture/ beside the executable: a build tree or a portable copy
        UserData,        // an installed console: the user's data folder
    };

    QString program;
    QString pictures;
    Origin origin = Origin::BesideProgram;

    // A console run on one folder that holds its own Picture/, as the tests and the demo do.
    static ProgramFolders inFolder(const QString& folder);
};

// The one rule, whoever runs the console (root included):
// - a folder named on the command line is the program folder; its Picture/ is used when it has
//   one, otherwise the pictures are found as below;
// - where Picture/ stands beside the executable, the executable's folder is the program folder;
// - otherwise the console is an installed one: the program folder is "Dalmora" in the user's data
//   folder (`userDataRoot`: $XDG_DATA_HOME or ~/.local/share, the app-data folder on Windows),
//   and the pictures are those the install put in share/dalmora/ of its prefix.
// Pure: it looks only at which Picture/ folders exist.
[[nodiscard]] ProgramFolders decideProgramFolders(const QString& commandLineFolder, const QString& executableFolder,
                                                  const QString& userDataRoot);

// The folders of this run: the rule above on the running executable and the user's data folder.
// The program folder of an installed console is made when it is not there yet.
[[nodiscard]] ProgramFolders programFoldersOfThisRun(const QString& commandLineFolder);

// The folders as the About window and --help name them, one line each.
[[nodiscard]] QStringList folderLines(const ProgramFolders& folders);

}  // namespace dalmora
