#include "drivers/table_driver.h"

#include <exception>
#include <optional>
#include <vector>

#include "console/engine_host.h"
#include "console/slot_rules.h"
#include "link/bytes.h"
#include "panel/panel_layout.h"

namespace dalmora {

namespace {

Slot& slotAt(SharedState& state, int index) {
    if (index < 0 || index >= kSlotCount) {
        throw Error(error_number::kSubscriptOutOfRange, "Subscript out of range");
    }
    return state.slots[static_cast<std::size_t>(index)];
}

// Register k of the answer into the window: a list selects its entry (the first one for a value
// the list does not name), every other format shows its text. `decimals`: of the window's slot.
void showParameter(ParameterView& view, const RegisterSpec& entry, std::span<const std::uint8_t> answer,
                   std::size_t k, int decimals) {
    if (isChoice(entry.format)) {
        view.setSelectedIndex(entry.shownAt(), entry.positionOf(registerAt(answer, k)));
    } else {
        view.setText(entry.shownAt(), decodeRegister(entry.format, answer, k, decimals));
    }
}

}  // namespace

TableDriver::TableDriver(const ModelMap& model, RecordWriter& records) : model_(model), records_(records) {}

void TableDriver::Decode_Values_Block(DriverContext& context) {
    if (model_.liveValues.empty() || !model_.record) return;
    SharedState& state = context.state;
    const int slot = state.Poll_Slot;
    const int decimals = model_.dpCodes.decimals(slotAt(state, slot).Decimal_Point_Code);
    // The window shows live values only of its own meter; another meter of the same model
    // being polled must not overwrite them.
    ParameterView* view = state.Window_Slot == state.Poll_Slot ? context.view : nullptr;
    const RecordFailurePolicy& report = model_.record->onFailure;

    // A short block fails at its first missing value and at every one after it. The operator is
    // told once per poll, at the first: a box and beeps for each of up to 29 values, every poll,
    // would bury the console under reports of one cause.
    bool reported = false;
    const auto reportOnce = [&](int reg, const Error& error) {
        if (reported) return;
        reported = true;
        reportRowFailure(context.notifier, report, slot, reg, error);
    };
    std::vector<int> unread;
    for (const RegisterSpec& entry : model_.liveValues) {
        // Each value on its own: one that cannot be read must not cost the ones after it.
        try {
            const std::string text = decodeRegister(
                entry.format, state.Receive_Buffer, static_cast<std::size_t>(entry.address - kFirstLiveRegister), decimals);
            liveValues_.setText(entry.shownAt(), text);
            if (view != nullptr) view->setText(entry.shownAt(), text);
        } catch (const std::exception& failure) {
            // HM15 and RWN5D8 blocks are taken whole or end at the first value missing: the values
            // before it keep their new texts, no row is written, nothing is said here.
            if (report.unreadableValueEndsBlock) return;
            const auto* error = dynamic_cast<const Error*>(&failure);
            reportOnce(entry.shownAt(), error != nullptr ? *error : Error(51, failure.what()));
            unread.push_back(entry.shownAt());
        }
    }
    if (unread.empty()) {
        records_.Append_Record_Row(slot, *model_.record, liveValues_);
        return;
    }
    // The row holds what this answer said. A value it did not carry is left empty there: the
    // table's text of it is from an earlier answer, which may have been another meter's of the
    // same model.
    LiveValueTable answered = liveValues_;
    for (const int reg : unread) answered.setText(reg, {});
    records_.Append_Record_Row(slot, *model_.record, answered);
}

void TableDriver::Paint_Panel(DriverContext& context) {
    if (!model_.panel) return;
    const SharedState& state = context.state;
    const int slot = state.Poll_Slot;
    const int decimals = model_.dpCodes.decimals(slotAt(context.state, slot).Decimal_Point_Code);
    paintAnswer(context.tiles, slot, state.Receive_Buffer, decimals, *model_.panel);
}

bool TableDriver::takeSample(DriverContext& context, LiveSample& sample) {
    if (!model_.panel) return false;
    const SharedState& state = context.state;
    const int slot = state.Poll_Slot;
    const std::span<const std::uint8_t> answer = state.Receive_Buffer;
    const PanelInputs& inputs = *model_.panel;
    const int decimals = panelDp(model_.dpCodes.decimals(slotAt(context.state, slot).Decimal_Point_Code));
    double scale = 1.0;
    for (int digit = 0; digit < decimals; ++digit) scale *= 10.0;
    // Read all before anything is set, as the painter does: a short answer changes nothing.
    const std::uint16_t pv = registerAt(answer, inputs.pvOffset);
    const std::uint16_t sv = registerAt(answer, inputs.svOffset);
    const std::uint16_t status = registerAt(answer, inputs.statusOffset);
    std::optional<double> output;
    if (inputs.outputOffset) {
        // A block cut short before the output still gives PV, SV and the lamps.
        const std::size_t at = *inputs.outputOffset;
        if (3 + 2 * at + 1 < answer.size()) {
            output = static_cast<std::int16_t>(registerAt(answer, at)) / 10.0;
        }
    }
    sample.slot = slot;
    sample.station = stationOf(slotAt(context.state, slot)).value_or(0);
    sample.model = model_.name;
    sample.pv = displayValue(pv).shown / scale;
    sample.sv = displayValue(sv).shown / scale;
    sample.decimals = decimals;
    for (std::size_t lamp = 0; lamp < kLampCount; ++lamp) {
        sample.lamps[lamp] = ((status >> inputs.lampBits.bit[lamp]) & 1U) != 0;
    }
    sample.output = output;
    columnTexts_.answerHolds(answer.size() >= 3 ? (answer.size() - 3) / 2 : 0);
    sample.texts = model_.record ? &columnTexts_ : nullptr;
    return true;
}

TableDriver::ColumnTexts::ColumnTexts(const TableDriver& driver) : driver_(driver) {
    if (!driver.model_.record) return;
    for (const std::string_view piece : driver.model_.record->Record_Columns.namePieces) {
        // Each piece brings its own leading comma: ",PV0,SV0,OUT1".
        std::size_t at = 0;
        while (at < piece.size()) {
            const std::size_t comma = piece.find(',', at);
            if (comma == std::string_view::npos) break;
            const std::size_t next = piece.find(',', comma + 1);
            const std::size_t end = next == std::string_view::npos ? piece.size() : next;
            names_.push_back(piece.substr(comma + 1, end - comma - 1));
            at = end;
        }
    }
}

std::string_view TableDriver::ColumnTexts::columnName(std::size_t column) const {
    return column < names_.size() ? names_[column] : std::string_view{};
}

std::string_view TableDriver::ColumnTexts::columnText(std::size_t column) const {
    if (!driver_.model_.record) return {};
    const std::span<const int> registers = driver_.model_.record->Record_Columns.registers;
    if (column >= registers.size()) return {};
    const int reg = registers[column];
    // The table still holds an earlier answer's text of a register this answer did not reach.
    if (static_cast<std::size_t>(reg - kFirstLiveRegister) >= answered_) return {};
    return driver_.liveValues_.text(reg);
}

void TableDriver::Decode_Read_All(DriverContext& context) {
    SharedState& state = context.state;
    Slot& slot = slotAt(state, state.Window_Slot);
    const std::uint16_t code = registerAt(state.Receive_Buffer, static_cast<std::size_t>(model_.dpRegister));
    slot.Decimal_Point_Code = model_.dpCodes.kept(code);
    if (context.view == nullptr) return;
    const int decimals = model_.dpCodes.decimals(slot.Decimal_Point_Code);
    for (const RegisterSpec& entry : model_.parameters) {
        showParameter(*context.view, entry, state.Receive_Buffer, static_cast<std::size_t>(entry.address), decimals);
    }
}

void TableDriver::Decode_Read_One(DriverContext& context) {
    SharedState& state = context.state;
    const int reg = state.Current_Register;
    if (context.view == nullptr || reg < 0 || reg > model_.lastReadBackRegister) return;
    const RegisterSpec* entry = findRegister(model_.parameters, reg);
    if (entry == nullptr) return;
    // The DP is not taken from a read-back of the DP register: the dot and the scaled texts
    // follow a new setting only after the next read-all.
    showParameter(*context.view, *entry, state.Receive_Buffer, 0,
                  model_.dpCodes.decimals(slotAt(state, state.Window_Slot).Decimal_Point_Code));
}

void TableDriver::Write_Parameter(DriverContext& context) {
    SharedState& state = context.state;
    const RegisterSpec* entry = findRegister(model_.parameters, state.Current_Register);
    if (entry == nullptr || !entry->writable || context.view == nullptr) return;
    if (isChoice(entry->format)) {
        // The value of the list position as it stands; -1, which no register takes, when the
        // typed text matches no entry.
        state.Write_Value = entry->valueOf(context.view->selectedIndex(entry->address)).value_or(-1);
        return;
    }
    const std::optional<std::int32_t> value =
        encodeValue(entry->format, context.view->text(entry->address),
                    model_.dpCodes.decimals(slotAt(state, state.Window_Slot).Decimal_Point_Code));
    if (value) state.Write_Value = *value;
}

bool TableDriver::scaledByDecimalPoint(int reg) const {
    const RegisterSpec* entry = findRegister(model_.parameters, reg);
    return entry != nullptr && entry->format == Format::Fmt_DP;
}

}  // namespace dalmora
