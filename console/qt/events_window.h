#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>

#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/shared_state.h"

class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;
class QTableWidget;

namespace dalmora {

// The journal's events as a table, newest first: Time, Slot, Station, Event. It follows the
// journal by what was recorded since it last looked, so rows already shown stay where the
// operator scrolled them.
class EventListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kTime, kSlot, kStation, kText, kColumns };

    explicit EventListModel(const EventJournal& journal, QObject* parent = nullptr);

    // Takes in what the journal recorded since the last call.
    void follow();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const EventJournal& journal_;
    std::uint64_t seen_ = 0;   // journal.recorded() when last followed
    std::size_t shown_ = 0;    // rows
    std::size_t newest_ = 0;   // journal index + 1 of the event in row 0
};

// "Events": the journal, filterable by slot, and the communication health of every configured
// slot, one row each. Both follow the console live while the window is open. One window of its
// kind, modeless.
class EventsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;

    // The health table's columns after Slot, Model and ID: requests, each kind of answer, the last
    // good answer, the share of the last 100 polls.
    enum HealthColumn { kHealthSlot, kHealthModel, kHealthId, kHealthRequests, kHealthFirstAnswer };
    static constexpr int kHealthLastGood = kHealthFirstAnswer + static_cast<int>(kAnswerKinds);
    static constexpr int kHealthRecent = kHealthLastGood + 1;
    static constexpr int kHealthColumns = kHealthRecent + 1;

    EventsWindow(const EventJournal& journal, const CommunicationHealth& health, const SharedState& state,
                 QWidget* parent = nullptr);

    // Takes in the new events and the health as it stands (the window's timer does this).
    void refresh();

    // "All slots", "Console" (events of no slot) or "No.1" to "No.16".
    void showSlot(const QString& filter);

    [[nodiscard]] QTableView* eventTable() const { return events_; }
    [[nodiscard]] QTableWidget* healthTable() const { return health_; }
    [[nodiscard]] QComboBox* slotFilter() const { return filter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshHealth();
    void fitHealthTable();

    const CommunicationHealth& healthOf_;
    const SharedState& state_;
    EventListModel* model_;
    QSortFilterProxyModel* filtered_;
    QTableView* events_ = nullptr;
    QTableWidget* health_ = nullptr;
    QComboBox* filter_ = nullptr;
    QLabel* count_ = nullptr;
    QTimer timer_;
};

}  // namespace dalmora
