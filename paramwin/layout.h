#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The layout of a parameter window as data: the window's size, its tabs, its frames in twips,
// and one row per register shown. One window class builds any model's window from this; nothing
// here knows Qt. Twips become pixels at 15 to a pixel at 96 dpi, scaled by the screen's dpi.
//
// A model's table: an array of tab captions, an array of LayoutFrame (index = Frame1(n)), an
// array of LayoutRow in the order the rows appear in their frames, an EnterRule, and a
// ParameterLayout naming them, with static_assert(checks::sound(layout)) beside it. Rows can be
// written out, or made from the model's register map (layout_rows.h) so that captions and lists
// have one source. The layout is then listed in layouts.h.
namespace dalmora::paramwin {

inline constexpr int kFirstLiveRegister = 4096;  // from here on: live values, locked boxes

// x, y of the top-left corner and the size, in twips.
struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] constexpr int right() const noexcept { return left + width; }
    [[nodiscard]] constexpr int bottom() const noexcept { return top + height; }
    [[nodiscard]] constexpr bool contains(const TwipRect& inner) const noexcept {
        return inner.left >= left && inner.top >= top && inner.right() <= right() && inner.bottom() <= bottom();
    }
    [[nodiscard]] constexpr bool overlaps(const TwipRect& other) const noexcept {
        return left < other.right() && other.left < right() && top < other.bottom() && other.top < bottom();
    }
    [[nodiscard]] constexpr TwipRect movedBy(int dx, int dy) const noexcept {
        return {left + dx, top + dy, width, height};
    }
    constexpr bool operator==(const TwipRect&) const = default;
};

// The fixed parts of a window: everything but its tabs' contents. Two sizes exist, the small
// window (T3, N5, Q71, ZC37) and the large one (RWN5D8, HM15).
struct WindowGeometry {
    int designedWidth;        // the window's client area as built
    int designedHeight;
    int openingHeight;        // the height the window sets itself to when it opens
    TwipRect tabStrip;        // SSTab2: its tab row at the top, the tab pages below
    int tabRowHeight;         // the row of tab captions; frames start below it
    TwipRect firstButton;     // Command_None(0); (1) and (2) follow below it
    int buttonPitch;          // from the top of one button to the top of the next
    TwipRect progressBar;     // ProgressBar1
    int statusBarHeight;      // StatusBar1, docked at the bottom
    TwipRect copyButton;      // "Copy to...", between the frame outside the tab strip and Command_None(0)
};

inline constexpr WindowGeometry kSmallWindow{9255, 5190, 5255, {105, 105, 9045, 4215}, 300, {210, 2730, 1695, 435}, 525,
                                             {105, 4410, 9045, 345}, 345, {210, 2280, 1695, 390}};
inline constexpr WindowGeometry kLargeWindow{9675, 7275, 7335, {105, 105, 9465, 6315}, 300, {210, 5145, 2115, 330}, 420,
                                             {105, 6510, 9465, 345}, 345, {210, 4725, 2115, 330}};

// Where a row's caption label and value control sit inside its frame. Rows go top to bottom
// from y = 315, 315 apart; a frame with several columns (the program frames) fills one column
// after the other, 1785 twips apart. Live values get a wider label and a narrower box.
namespace row_geometry {
inline constexpr int kFirstTop = 315;
inline constexpr int kPitch = 315;
inline constexpr int kHeight = 300;
inline constexpr int kColumnPitch = 1785;
inline constexpr TwipRect kLabel{105, 0, 540, kHeight};
inline constexpr TwipRect kValue{735, 0, 855, kHeight};
inline constexpr TwipRect kLiveLabel{105, 0, 645, kHeight};
inline constexpr TwipRect kLiveValue{840, 0, 750, kHeight};
}  // namespace row_geometry

inline constexpr int kAllTabs = -1;  // a frame outside the tab strip, seen on every tab

// Frame1(n): a group box with a caption, on one tab (or on all), at window coordinates.
struct LayoutFrame {
    std::string_view caption;
    int tab;                  // index into ParameterLayout::tabs, or kAllTabs
    TwipRect rect;            // in the window's client area, like the tab strip
    bool enabled = true;      // false: the frame and everything in it greyed for good
    int rowsPerColumn = 0;    // 0: one column; else the rows fill columns of this many
};

enum class ControlKind {
    Text,  // Text_Para: a text box (locked and right-aligned for a live value)
    List,  // Combo_Para: an editable drop-down list
};

enum class ValueColour {
    Standard,  // &H00A98421&, like every caption
    DarkRed,   // &H000000C0&: the live values the operator watches most
};

// One register shown: its caption label (Label_Para) and its value control, both indexed by the
// register address. Rows of a frame appear in the order of the layout's rows.
struct LayoutRow {
    int reg;
    int frame;                                    // index into ParameterLayout::frames
    ControlKind control;
    std::string_view caption;                     // Label_Para; also the name in status texts
    std::string_view initialText;                 // shown until the first Read All answer
    std::span<const std::string_view> choices{};  // List: the entries in order, value 0 first
    std::string_view tooltip{};
    ValueColour colour = ValueColour::Standard;
    bool enabled = true;                          // false: greyed, never takes the focus

    [[nodiscard]] constexpr bool isLive() const noexcept { return reg >= kFirstLiveRegister; }
};

// Which Enter keys the window hands on: registers above the last writable one (a text box and
// a list may differ) and the meter's baud rate are never written from the window.
struct EnterRule {
    int lastText;
    int lastList;
    int baud;

    [[nodiscard]] constexpr bool writes(int reg, ControlKind control) const noexcept {
        const int last = control == ControlKind::List ? lastList : lastText;
        return reg >= 0 && reg <= last && reg != baud;
    }
};

// A model's whole window.
struct ParameterLayout {
    std::string_view model;       // the Slot_Model that opens it
    std::string_view windowName;  // FM_T3_Parameter
    std::string_view caption;     // the title bar
    const WindowGeometry* geometry;
    std::span<const std::string_view> tabs;  // captions as shown (blank-filled)
    int openingTab;                          // the Option tab
    std::span<const LayoutFrame> frames;
    std::span<const LayoutRow> rows;
    EnterRule enter;
};

// ---- Placement ----------------------------------------------------------------------------------

// The position of a row within its frame: 0 for the frame's first row.
[[nodiscard]] constexpr int rowIndexInFrame(const ParameterLayout& layout, std::size_t rowAt) noexcept {
    int index = 0;
    for (std::size_t i = 0; i < rowAt && i < layout.rows.size(); ++i) {
        if (layout.rows[i].frame == layout.rows[rowAt].frame) ++index;
    }
    return index;
}

struct RowPlace {
    TwipRect label;  // both in the frame's own coordinates
    TwipRect value;
};

[[nodiscard]] constexpr RowPlace placeRow(const LayoutFrame& frame, const LayoutRow& row, int indexInFrame) noexcept {
    namespace rg = row_geometry;
    const int column = frame.rowsPerColumn > 0 ? indexInFrame / frame.rowsPerColumn : 0;
    const int line = frame.rowsPerColumn > 0 ? indexInFrame % frame.rowsPerColumn : indexInFrame;
    const int dx = column * rg::kColumnPitch;
    const int dy = rg::kFirstTop + line * rg::kPitch;
    const TwipRect label = row.isLive() ? rg::kLiveLabel : rg::kLabel;
    const TwipRect value = row.isLive() ? rg::kLiveValue : rg::kValue;
    return {label.movedBy(dx, dy), value.movedBy(dx, dy)};
}

// The row at `rowAt` placed in window coordinates.
[[nodiscard]] constexpr RowPlace placeInWindow(const ParameterLayout& layout, std::size_t rowAt) noexcept {
    const LayoutRow& row = layout.rows[rowAt];
    const LayoutFrame& frame = layout.frames[static_cast<std::size_t>(row.frame)];
    const RowPlace inFrame = placeRow(frame, row, rowIndexInFrame(layout, rowAt));
    return {inFrame.label.movedBy(frame.rect.left, frame.rect.top),
            inFrame.value.movedBy(frame.rect.left, frame.rect.top)};
}

// The row of a register, or null.
[[nodiscard]] constexpr const LayoutRow* findRow(const ParameterLayout& layout, int reg) noexcept {
    for (const LayoutRow& row : layout.rows) {
        if (row.reg == reg) return &row;
    }
    return nullptr;
}

// The text a register's box shows before the first answer; empty for a register not shown. By
// value, for the compile-time checks: the sanitizer build cannot test a table pointer for null
// at compile time.
[[nodiscard]] constexpr std::string_view initialTextOf(const ParameterLayout& layout, int reg) noexcept {
    for (const LayoutRow& row : layout.rows) {
        if (row.reg == reg) return row.initialText;
    }
    return {};
}

// ---- Checks a table must pass (static_assert them beside the table) ------------------------------

namespace checks {

// Frame and tab indexes in range, lists exactly on the List rows, no register twice.
[[nodiscard]] constexpr bool wellFormed(const ParameterLayout& layout) {
    // A missing geometry needs no test here: nothingClipped reads through it, and a null pointer
    // read ends the compile-time check.
    if (layout.openingTab < 0 || layout.openingTab >= static_cast<int>(layout.tabs.size())) return false;
    for (const LayoutFrame& frame : layout.frames) {
        if (frame.tab != kAllTabs && (frame.tab < 0 || frame.tab >= static_cast<int>(layout.tabs.size()))) return false;
    }
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const LayoutRow& row = layout.rows[i];
        if (row.frame < 0 || row.frame >= static_cast<int>(layout.frames.size())) return false;
        if ((row.control == ControlKind::List) != !row.choices.empty()) return false;
        if (row.isLive() && row.control != ControlKind::Text) return false;
        if (row.caption.empty()) return false;
        for (std::size_t j = i + 1; j < layout.rows.size(); ++j) {
            if (layout.rows[j].reg == row.reg) return false;
        }
    }
    return true;
}

// Every label and value control inside its frame; every tab's frame inside the tab pages.
[[nodiscard]] constexpr bool nothingClipped(const ParameterLayout& layout) {
    const WindowGeometry& g = *layout.geometry;
    const TwipRect pages{g.tabStrip.left, g.tabStrip.top + g.tabRowHeight, g.tabStrip.width,
                         g.tabStrip.height - g.tabRowHeight};
    for (const LayoutFrame& frame : layout.frames) {
        if (frame.tab != kAllTabs && !pages.contains(frame.rect)) return false;
    }
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const LayoutFrame& frame = layout.frames[static_cast<std::size_t>(layout.rows[i].frame)];
        const RowPlace place = placeRow(frame, layout.rows[i], rowIndexInFrame(layout, i));
        const TwipRect inside{0, 0, frame.rect.width, frame.rect.height};
        if (!inside.contains(place.label) || !inside.contains(place.value)) return false;
    }
    return true;
}

// No two controls seen at once overlap: those of one tab, and those outside the tab strip.
[[nodiscard]] constexpr bool nothingOverlaps(const ParameterLayout& layout) {
    const auto tabOf = [&](const LayoutRow& row) { return layout.frames[static_cast<std::size_t>(row.frame)].tab; };
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const RowPlace a = placeInWindow(layout, i);
        if (a.label.overlaps(a.value)) return false;
        for (std::size_t j = i + 1; j < layout.rows.size(); ++j) {
            const int tabA = tabOf(layout.rows[i]);
            const int tabB = tabOf(layout.rows[j]);
            if (tabA != tabB && tabA != kAllTabs && tabB != kAllTabs) continue;
            const RowPlace b = placeInWindow(layout, j);
            if (a.label.overlaps(b.label) || a.label.overlaps(b.value) || a.value.overlaps(b.label) ||
                a.value.overlaps(b.value)) {
                return false;
            }
        }
    }
    return true;
}

// "Copy to..." between the frames outside the tab strip and the first command button.
[[nodiscard]] constexpr bool copyButtonFree(const ParameterLayout& layout) {
    const WindowGeometry& g = *layout.geometry;
    for (const LayoutFrame& frame : layout.frames) {
        if (frame.tab == kAllTabs && frame.rect.overlaps(g.copyButton)) return false;
    }
    return !g.copyButton.overlaps(g.firstButton) && g.copyButton.left == g.firstButton.left;
}

[[nodiscard]] constexpr bool sound(const ParameterLayout& layout) {
    return wellFormed(layout) && nothingClipped(layout) && nothingOverlaps(layout) && copyButtonFree(layout);
}

}  // namespace checks

}  // namespace dalmora::paramwin
