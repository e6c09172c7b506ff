#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/driver.h"
#include "drivers/live_values.h"
#include "drivers/record_files.h"
#include "drivers/register_map.h"

namespace dalmora {

// The driver of every model: all it knows of one lies in the model's ModelMap (T3, N5, Q71,
// HM15, RWN5D8, ZC37). It holds the model's `Live_Value_Table` (shared by all slots of the model)
// and appends the polled slot's record row through the one record writer.
class TableDriver final : public ModelDriver {
public:
    TableDriver(const ModelMap& model, RecordWriter& records);

    // Every live value into the Live_Value_Table and, when the model's window is open for
    // Poll_Slot, into its box; then the record row. A value that cannot be decoded (a short
    // answer) is reported the model's way and the next one is tried, so the later texts keep
    // their previous values and the row is still written; or, for the models whose policy says
    // so (HM15, RWN5D8), the decode ends there quietly without a row.
    void Decode_Values_Block(DriverContext& context) override;
    // PV, SV, dots and lamps of Poll_Slot's tile. A short answer draws nothing and throws.
    void Paint_Panel(DriverContext& context) override;
    // The meter's decimal-point setting into Decimal_Point_Code of Window_Slot first (the plain
    // code for a number that is no setting), so that the values of this same answer are scaled
    // by it; then every parameter into the window, the model's skipped registers left out.
    // Traps nothing: a short answer stops at the first missing register.
    void Decode_Read_All(DriverContext& context) override;
    // Current_Register from bytes 3 and 4, when it is one the window writes (or the baud rate).
    void Decode_Read_One(DriverContext& context) override;
    // Write_Value from the window's box or list of Current_Register. A register the window never
    // writes leaves Write_Value as it was.
    void Write_Parameter(DriverContext& context) override;
    // PV, SV and lamps as Paint_Panel drew them, the output level, and the texts of the record
    // columns; a column the answer did not reach (a short answer) has an empty text.
    [[nodiscard]] bool takeSample(DriverContext& context, LiveSample& sample) override;
    // Register 33 (ZC37: 24, HM15 and RWN5D8: 26).
    [[nodiscard]] int decimalPointRegister() const override { return model_.dpRegister; }
    // The Fmt_DP parameters.
    [[nodiscard]] bool scaledByDecimalPoint(int reg) const override;

    [[nodiscard]] const LiveValueTable& Live_Value_Table() const { return liveValues_; }
    [[nodiscard]] const ModelMap& model() const { return model_; }

private:
    // The Live_Value_Table seen through the record columns, for the sample's listeners.
    class ColumnTexts final : public LiveTexts {
    public:
        explicit ColumnTexts(const TableDriver& driver);
        void answerHolds(std::size_t registers) { answered_ = registers; }
        [[nodiscard]] std::size_t columnCount() const override { return names_.size(); }
        [[nodiscard]] std::string_view columnName(std::size_t column) const override;
        [[nodiscard]] std::string_view columnText(std::size_t column) const override;

    private:
        const TableDriver& driver_;
        std::vector<std::string_view> names_;
        std::size_t answered_ = 0;  // registers in the answer the texts came from
    };

    const ModelMap& model_;
    RecordWriter& records_;
    LiveValueTable liveValues_;
    ColumnTexts columnTexts_{*this};
};

}  // namespace dalmora
