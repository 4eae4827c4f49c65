// One frame of the field with its score and trap-timer lines.
#include <string>
#include <string_view>
#include <vector>

#include "world/ant_eater_game.h"

namespace kirbalush {

namespace {

constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kMagenta = "\x1b[35m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kWhite = "\x1b[37m";

std::size_t cell_index(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// What a field cell shows, lowest priority first, so painting the lists in
// this order lets the more important glyph win.
enum class Layer : unsigned char { Empty, Trap, Wall, Anthill, Ant, Anteater };

template <typename Record>
void paint(std::vector<Layer>& cells, int width, int height, const std::vector<Record>& list,
           Layer layer) {
    for (const Record& record : list) {
        if (record.x >= 0 && record.x < width && record.y >= 0 && record.y < height) {
            cells[cell_index(record.x, record.y, width)] = layer;
        }
    }
}

// Truncated toward zero and never below 0: an int has no "-0", and the timer
// shows 4 right after a placement.
int whole_seconds_left(double remaining) {
    if (remaining <= 0) {
        return 0;
    }
    // The cap only keeps the conversion defined if the wall clock jumps back.
    constexpr double kLongestShown = 1e9;
    return static_cast<int>(remaining < kLongestShown ? remaining : kLongestShown);
}

}  // namespace

void AntEaterGame::draw_game() {
    std::vector<Layer> cells(cell_index(0, height, width), Layer::Empty);
    paint(cells, width, height, traps, Layer::Trap);
    paint(cells, width, height, walls, Layer::Wall);
    paint(cells, width, height, anthills, Layer::Anthill);
    paint(cells, width, height, ants, Layer::Ant);
    if (anteater.x >= 0 && anteater.x < width && anteater.y >= 0 && anteater.y < height) {
        cells[cell_index(anteater.x, anteater.y, width)] = Layer::Anteater;
    }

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
            switch (cells[cell_index(x, y, width)]) {
            case Layer::Anteater:
                frame += kRed;
                frame += anteater.symbol;
                break;
            case Layer::Ant:
                frame += kYellow;
                frame += '*';
                break;
            case Layer::Anthill:
                frame += kGreen;
                frame += 'O';
                break;
            case Layer::Wall:
                frame += kCyan;
                frame += '#';
                break;
            case Layer::Trap:
                frame += kMagenta;
                frame += 'T';
                break;
            case Layer::Empty:
                frame += ' ';
                break;
            }
        }
        frame += '\n';
    }
    frame += kWhite;
    frame += "Очки: ";
    frame += std::to_string(score);
    frame += '\n';

    const double trap_timer_remaining = kTrapCooldownSeconds - (platform_.now() - trap_timer);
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
