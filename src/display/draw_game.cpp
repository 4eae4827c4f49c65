// One frame of the field with its score and trap-timer lines.
#include <string>
#include <string_view>
#include <vector>

#include "display/colours.h"
#include "world/ant_eater_game.h"

namespace kirbalush {

namespace {

std::size_t cell_index(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// Which glyph wins a cell, lowest priority first: painting the lists in
// this order lets the more important glyph win.
enum class Layer : unsigned char { Empty, Trap, Wall, Anthill, Ant, Anteater };

struct Cell {
    Layer layer = Layer::Empty;
    char symbol = ' ';
};

// A trap record carries no glyph of its own.
constexpr char kTrapSymbol = 'T';

template <typename Record>
char symbol_of(const Record& record) {
    if constexpr (requires { record.symbol; }) {
        return record.symbol;
    } else {
        return kTrapSymbol;
    }
}

template <typename Record>
void paint(std::vector<Cell>& cells, int width, int height, const Record& record, Layer layer) {
    if (record.x >= 0 && record.x < width && record.y >= 0 && record.y < height) {
        cells[cell_index(record.x, record.y, width)] = Cell{layer, symbol_of(record)};
    }
}

template <typename Record>
void paint(std::vector<Cell>& cells, int width, int height, const std::vector<Record>& list,
           Layer layer) {
    for (const Record& record : list) {
        paint(cells, width, height, record, layer);
    }
}

std::string_view colour_of(Layer layer) {
    switch (layer) {
    case Layer::Anteater:
        return kRed;
    case Layer::Ant:
        return kYellow;
    case Layer::Anthill:
        return kGreen;
    case Layer::Wall:
        return kCyan;
    case Layer::Trap:
        return kMagenta;
    case Layer::Empty:
        break;
    }
    return {};
}

// Truncated toward zero and never below 0: an int has no "-0", and the timer
// shows 4 right after a placement.
int whole_seconds_left(double remaining) {
    if (remaining <= 0) {
        return 0;
    }
    // The cap only keeps the conversion defined if the clock jumps back.
    constexpr double kLongestShown = 1e9;
    return static_cast<int>(remaining < kLongestShown ? remaining : kLongestShown);
}

}  // namespace

void AntEaterGame::draw_game() {
    std::vector<Cell> cells(cell_index(0, height, width));
    paint(cells, width, height, traps, Layer::Trap);
    paint(cells, width, height, walls, Layer::Wall);
    paint(cells, width, height, anthills, Layer::Anthill);
    paint(cells, width, height, ants, Layer::Ant);
    paint(cells, width, height, anteater, Layer::Anteater);

    std::string frame;
    frame.reserve(cell_index(0, height, width) * 4 + 128);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The border is drawn by position, never from the wall list, so
            // the openings look like border and nothing on the border shows.
            // The column test comes first: all four corners read "|".
            if (x == 0 || x == width - 1) {
                frame += '|';
                continue;
            }
            if (y == 0 || y == height - 1) {
                frame += '-';
                continue;
            }
            // No reset follows a glyph: its colour runs on over the rest of
            // the frame until the next selection.
            const Cell& cell = cells[cell_index(x, y, width)];
            if (cell.layer != Layer::Empty) {
                frame += colour_of(cell.layer);
            }
            frame += cell.symbol;
        }
        frame += '\n';
    }
    frame += kWhite;
    frame += "Очки: ";
    frame += std::to_string(score);
    frame += '\n';

    const double trap_timer_remaining = trap_seconds_left();
    frame += kWhite;
    frame += "Таймер ловушки: ";
    frame += std::to_string(whole_seconds_left(trap_timer_remaining));
    frame += " сек\n";

    // Composed completely before the screen goes blank, so the blank shows as
    // briefly as the terminal allows.
    platform_.clear_screen();
    platform_.print(frame);
}

}  // namespace kirbalush
