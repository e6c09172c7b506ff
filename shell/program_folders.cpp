#include "shell/program_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef DALMORA_PICTURES_FROM_BIN
#define DALMORA_PICTURES_FROM_BIN "../share/dalmora/Picture"
#endif

namespace dalmora {

namespace {

const QString kPictureFolderName = QStringLiteral("Picture");
const QString kUserFolderName = QStringLiteral("Dalmora");

bool hasPictures(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(kPictureFolderName)).isDir();
}

// The pictures of a console without a Picture/ of its program folder: beside the executable in
// a build tree, else where the install put them, relative to the executable so that any prefix
// works (/usr, /usr/local, a folder the tests install into).
QString picturesOfExecutable(const QString& executableFolder) {
    if (hasPictures(executableFolder)) return QDir(executableFolder).filePath(kPictureFolderName);
    return QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral(DALMORA_PICTURES_FROM_BIN)));
}

QString originText(ProgramFolders::Origin origin) {
    switch (origin) {
    case ProgramFolders::Origin::CommandLine: return QStringLiteral("named on the command line");
    case ProgramFolders::Origin::BesideProgram: return QStringLiteral("beside the program");
    case ProgramFolders::Origin::UserData: return QStringLiteral("the user's data folder");
    }
    return {};
}

}  // namespace

ProgramFolders ProgramFolders::inFolder(const QString& folder) {
    return {folder, QDir(folder).filePath(kPictureFolderName), Origin::CommandLine};
}

ProgramFolders decideProgramFolders(const QString& commandLineFolder, const QString& executableFolder,
                                    const QString& userDataRoot) {
    if (!commandLineFolder.isEmpty()) {
        const QString program = QDir(commandLineFolder).absolutePath();
        const QString pictures = hasPictures(program) ? QDir(program).filePath(kPictureFolderName)
                                                      : picturesOfExecutable(executableFolder);
        return {program, pictures, ProgramFolders::Origin::CommandLine};
    }
    // Without a data folder of the user's (no home at all) the executable's folder is the only
    // place left, as in a build tree.
    if (hasPictures(executableFolder) || userDataRoot.isEmpty()) {
        return {executableFolder, picturesOfExecutable(executableFolder), ProgramFolders::Origin::BesideProgram};
    }
    return {QDir(userDataRoot).filePath(kUserFolderName), picturesOfExecutable(executableFolder),
            ProgramFolders::Origin::UserData};
}

ProgramFolders programFoldersOfThisRun(const QString& commandLineFolder) {
    const ProgramFolders folders =
        decideProgramFolders(commandLineFolder, QCoreApplication::applicationDirPath(),
                             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // A folder that cannot be made shows up as the settings file's own failure at load.
    if (folders.origin == ProgramFolders::Origin::UserData) (void)QDir().mkpath(folders.program);
    return folders;
}

QStringList folderLines(const ProgramFolders& folders) {
    return {
        QStringLiteral("Program folder : %1 (%2)")
            .arg(QDir::toNativeSeparators(folders.program), originText(folders.origin)),
        QStringLiteral("Picture folder : %1").arg(QDir::toNativeSeparators(folders.pictures)),
    };
}

}  // namespace dalmora
