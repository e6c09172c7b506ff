#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>

#include <cstdio>

#include "app/command_line.h"
#include "app/console.h"
#include "app/termination_signals.h"
#include "console/qt/main_window.h"
#include "console/shared_state.h"
#include "shell/fm_start.h"
#include "shell/program_folders.h"

namespace {

// "DotumChe" 9 pt where the computer has it, else a close monospaced font.
void chooseFont() {
    const QStringList families = QFontDatabase::families();
    QString family = "DotumChe";
    if (!families.contains(family)) {
        family = families.contains("DejaVu Sans Mono") ? "DejaVu Sans Mono"
                                                       : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    QApplication::setFont(QFont(family, 9));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication::setApplicationName("Dalmora");
    QApplication::setApplicationVersion(DALMORA_VERSION);
    if (const auto exitCode = dalmora::answerInformationOptions(argc, argv)) return *exitCode;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry's name: the window is matched to its menu entry and icon.
    QGuiApplication::setDesktopFileName("com.example.dalmora.Dalmora");
    QApplication::setWindowIcon(QIcon(":/icons/dalmora.svg"));
    chooseFont();

    const dalmora::ConsoleArguments arguments = dalmora::consoleArguments(QApplication::arguments());
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "dalmora: %s (see dalmora --help)\n", qPrintable(arguments.error));
        return 2;
    }
    // The program folder (the one argument, or as the console was installed) holds the settings,
    // the records and the events; the pictures come with the program.
    const dalmora::ProgramFolders folders = dalmora::programFoldersOfThisRun(arguments.folder);
    dalmora::SharedState state;
    dalmora::Console console(state, folders);

    // Told to end before the main window's load, nothing was read or opened: nothing to save.
    bool loaded = false;
    const dalmora::TerminationSignals termination([&console, &loaded] {
        if (loaded) {
            console.window().close();
        } else {
            QCoreApplication::quit();
        }
    });

    auto* splash = new dalmora::FM_Start(folders.pictures, [&console, &loaded] {
        loaded = true;
        console.window().load();
        console.window().show();
    });
    splash->show();
    return QApplication::exec();
}
