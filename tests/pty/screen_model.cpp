// A terminal's screen and scrollback, modelled from the bytes written to it.
#include "screen_model.h"

#include <algorithm>
#include <cstdlib>

#include "escapes_in.h"

namespace kirbalush::testing {

namespace {

// The length follows from the lead byte alone: 0xD0 gives 2, 0xE2 gives 3. A continuation byte met
// on its own counts as one character, so feed() still moves forward.
std::size_t utf8_length(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Fields are counted from 0, and a missing or empty one gives the fallback: in ";7" field 0 is the
// fallback and field 1 is 7.
int parameter(std::string_view parameters, std::size_t index, int otherwise) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = parameters.find(';', start);
        if (start == std::string_view::npos) {
            return otherwise;
        }
        ++start;
    }
    // Without a further semicolon find() gives npos, and the count is still large enough to take
    // the rest of the text.
    const std::string_view field = parameters.substr(start, parameters.find(';', start) - start);
    return field.empty() ? otherwise : std::atoi(std::string(field).c_str());
}

}  // namespace

ScreenModel::ScreenModel(EraseDisplay erase, int rows, int columns, AlternateScreen alternate,
                         FlagsQuery query)
    : erase_(erase),
      alternate_screen_(alternate),
      query_(query),
      rows_(rows),
      columns_(columns),
      main_rows_(static_cast<std::size_t>(rows),
                 Row(static_cast<std::size_t>(columns), std::string(" "))),
      alternate_rows_(main_rows_) {}

void ScreenModel::feed(std::string_view bytes) {
    std::string input = pending_ + std::string(bytes);
    pending_.clear();
    std::size_t i = 0;
    while (i < input.size()) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (c == '\x1b') {
            const std::optional<Escape> escape = escape_at(input, i);
            if (!escape) {
                pending_ = input.substr(i);
                return;
            }
            if (escape->control_sequence) {
                control_sequence(escape->parameters, escape->final_byte);
            } else if (input[i + 1] == '7') {
                save_cursor();
            } else if (input[i + 1] == '8') {
                restore_cursor();
            }
            i = escape->end;
        } else if (c == '\n') {
            column_ = 0;
            line_feed();
            ++i;
        } else if (c == '\r') {
            column_ = 0;
            ++i;
        } else if (c < 0x20) {
            ++i;
        } else {
            const std::size_t length = utf8_length(c);
            if (i + length > input.size()) {
                pending_ = input.substr(i);
                return;
            }
            put(input.substr(i, length));
            i += length;
        }
    }
}

void ScreenModel::put(std::string character) {
    // The wrap waits for the next character: 80 characters on 80 columns followed by a line feed
    // move down one row, not two.
    if (column_ >= columns_) {
        column_ = 0;
        line_feed();
    }
    screen()[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] =
        std::move(character);
    ++column_;
}

void ScreenModel::line_feed() {
    if (row_ < rows_ - 1) {
        ++row_;
        return;
    }
    std::vector<Row>& rows = screen();
    // Rows scrolled off the alternate screen are lost; only the main screen feeds the history.
    if (!alternate_) {
        history_.push_back(text_of(rows.front()));
    }
    rows.erase(rows.begin());
    rows.emplace_back(static_cast<std::size_t>(columns_), std::string(" "));
}

void ScreenModel::control_sequence(std::string_view parameters, char final_byte) {
    if (final_byte == 'H') {
        row_ = std::clamp(parameter(parameters, 0, 1) - 1, 0, rows_ - 1);
        column_ = std::clamp(parameter(parameters, 1, 1) - 1, 0, columns_ - 1);
    } else if (final_byte == 'J' && parameters == "2") {
        erase_display();
    } else if (final_byte == 'J' && parameters == "3") {
        history_.clear();
    } else if (final_byte == 'u' && (parameters.empty() || parameters == "?") &&
               query_ == FlagsQuery::RestoresTheCursor) {
        restore_cursor();
    } else if ((final_byte == 'h' || final_byte == 'l') && parameters == "?1049") {
        const bool enter = final_byte == 'h';
        if (enter == alternate_ || alternate_screen_ == AlternateScreen::Ignored) {
            return;
        }
        if (enter) {
            save_cursor();
            alternate_ = true;
            for (Row& row : alternate_rows_) {
                std::fill(row.begin(), row.end(), std::string(" "));
            }
        } else {
            alternate_ = false;
            restore_cursor();
        }
    }
}

void ScreenModel::save_cursor() {
    saved_row_[alternate_ ? 1 : 0] = row_;
    saved_column_[alternate_ ? 1 : 0] = column_;
}

void ScreenModel::restore_cursor() {
    row_ = saved_row_[alternate_ ? 1 : 0];
    column_ = saved_column_[alternate_ ? 1 : 0];
}

void ScreenModel::erase_display() {
    std::vector<Row>& rows = screen();
    // Blank rows below the last used one stay out of the history, while blank rows above it are
    // kept. The cursor does not move.
    if (erase_ == EraseDisplay::IntoScrollback && !alternate_) {
        std::size_t used = rows.size();
        while (used > 0 && text_of(rows[used - 1]).empty()) {
            --used;
        }
        for (std::size_t i = 0; i < used; ++i) {
            history_.push_back(text_of(rows[i]));
        }
    }
    for (Row& row : rows) {
        std::fill(row.begin(), row.end(), std::string(" "));
    }
}

std::string ScreenModel::text_of(const Row& row) {
    std::string text;
    for (const std::string& cell : row) {
        text += cell;
    }
    // For a blank row find_last_not_of() gives npos, and adding 1 wraps to 0, so the text is
    // empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> ScreenModel::main_lines() const {
    std::vector<std::string> lines = history_;
    const std::vector<std::string> screen = screen_lines();
    lines.insert(lines.end(), screen.begin(), screen.end());
    return lines;
}

std::vector<std::string> ScreenModel::screen_lines() const {
    std::vector<std::string> lines;
    // Reads main_rows_ rather than screen(), so the result is the main screen even while the
    // alternate one is showing.
    std::size_t used = main_rows_.size();
    while (used > 0 && text_of(main_rows_[used - 1]).empty()) {
        --used;
    }
    for (std::size_t i = 0; i < used; ++i) {
        lines.push_back(text_of(main_rows_[i]));
    }
    return lines;
}

}  // namespace kirbalush::testing
