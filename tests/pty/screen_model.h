// A terminal's screen and scrollback, modelled from the bytes written to it:
// enough of a terminal to tell what a player finds after the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kirbalush::testing {

enum class EraseDisplay {
    Blanks,          // xterm, kitty: the erased lines are gone
    IntoScrollback,  // VTE, Alacritty, tmux: the erased lines scroll into the history
};

// Whether the terminal switches to its alternate screen when asked (mode
// 1049), or stays on its one screen and ignores the switch altogether, as
// GNU screen with `altscreen off`, tmux with `alternate-screen off` and the
// Linux console do.
enum class AlternateScreen { Honoured, Ignored };

// How the terminal reads the kitty keyboard protocol's flags query, CSI ? u:
// as nothing it knows, or, as st 0.9 does, as CSI u, which restores the
// cursor saved last (the top left corner where none was).
enum class FlagsQuery { Ignored, RestoresTheCursor };

class ScreenModel {
public:
    ScreenModel(EraseDisplay erase, int rows, int columns,
                AlternateScreen alternate = AlternateScreen::Honoured,
                FlagsQuery query = FlagsQuery::Ignored);

    // Bytes as written to the terminal, line feeds standing for CR LF.
    void feed(std::string_view bytes);
    // The scrollback, then the main screen down to its last line that is not
    // blank; trailing blanks cut from every line.
    std::vector<std::string> main_lines() const;
    // The main screen alone, down to its last line that is not blank.
    std::vector<std::string> screen_lines() const;
    bool on_alternate_screen() const { return alternate_; }

private:
    using Row = std::vector<std::string>;  // one character a cell

    std::vector<Row>& screen() { return alternate_ ? alternate_rows_ : main_rows_; }
    void put(std::string character);
    void line_feed();
    void control_sequence(std::string_view parameters, char final_byte);
    void erase_display();
    static std::string text_of(const Row& row);

    void save_cursor();
    void restore_cursor();

    EraseDisplay erase_;
    AlternateScreen alternate_screen_;
    FlagsQuery query_;
    int rows_;
    int columns_;
    std::vector<std::string> history_;
    std::vector<Row> main_rows_;
    std::vector<Row> alternate_rows_;
    bool alternate_ = false;
    int row_ = 0;
    int column_ = 0;  // columns_ when a character waits to wrap
    // The cursor saved for each screen (ESC 7), the main screen's by the
    // switch to the alternate one too, as xterm and st keep them.
    int saved_row_[2] = {0, 0};
    int saved_column_[2] = {0, 0};
    std::string pending_;  // an escape or control sequence cut short, or part of a character
};

}  // namespace kirbalush::testing
