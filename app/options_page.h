#pragma once

#include <QString>
#include <QWidget>

class QSettings;

namespace dalmora {

// One tab of the Options window: the settings of one feature, as Dalmora.ini holds them. The
// page fills its controls from the file when the window opens and writes them back on OK; what
// the feature makes of them is the console's to apply afterwards.
class OptionsPage : public QWidget {
public:
    using QWidget::QWidget;

    [[nodiscard]] virtual QString title() const = 0;
    virtual void load(QSettings& ini) = 0;
    virtual void save(QSettings& ini) = 0;
    // A text saying why the page's settings cannot be taken as they stand (the window stays
    // open and shows it), or empty.
    [[nodiscard]] virtual QString problem() const { return {}; }
};

}  // namespace dalmora
