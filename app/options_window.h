#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;

namespace dalmora {

class OptionsPage;

// Setting -> "Options...": the settings beyond the design's, a tab per feature, kept in
// Dalmora.ini. OK writes every tab into the file and then tells the console to apply them;
// Cancel (or the close box) leaves the file as it was. One window of its kind, modeless.
class OptionsWindow final : public QWidget {
    Q_OBJECT
public:
    OptionsWindow(const QString& iniPath, QWidget* parent = nullptr);

    // The window takes the page; tabs stand in the order they were added.
    void addPage(OptionsPage* page);
    // Every tab filled from the file, then the window shown and raised.
    void showAndRaise();

    [[nodiscard]] QTabWidget* tabs() const { return tabs_; }
    [[nodiscard]] QPushButton* okButton() const { return ok_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
    [[nodiscard]] QString problemText() const;

Q_SIGNALS:
    // After OK has written the file.
    void applied();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void accept();

    QString iniPath_;
    QTabWidget* tabs_;
    QLabel* problem_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::vector<OptionsPage*> pages_;
};

}  // namespace dalmora
