// The introduction and the start prompt under it, word for word as the player
// reads them: stated here once, and every test that checks the game's first
// words checks them against this, never against the game's own strings.
#pragma once

#include <string>
#include <string_view>

namespace kirbalush::testing {

inline constexpr std::string_view kIntroduction[] = {
    "Добро пожаловать в игру 'Кирбалуш'!",
    "Цель игры:",
    "   - Поедать муравьев, которые появляются из муравейников.",
    "   - Избегать столкновения с муравьями, стенами и границами поля.",
    "   - Размещать ловушки для захвата муравьев.",
    "",
    "Управление:",
    "   - Используйте клавиши стрелок для перемещения муравьеда.",
    "   - Нажмите Пробел, чтобы разместить ловушку (раз в 5 секунд).",
    "",
    "Информация:",
    "   - Муравьи хаотично перемещаются по полю.",
    "   - Если муравей достигает границы поля, он исчезает.",
    "   - Если муравей соприкасается с муравьедом, он считается пойманным, и вы получаете 1 очко.",
    "   - Игра завершается, когда все муравьи съедены или упущены.",
    "",
};

inline constexpr std::string_view kStartPrompt = "Нажмите Enter, чтобы начать игру...";

// The bytes the game writes from its start up to the prompt: each line, its
// line break and the colour reset after every printed line, then the prompt.
// encode gives a text's bytes in the terminal's encoding.
template <typename Encode>
std::string introduction_written(Encode encode) {
    std::string written;
    for (const std::string_view line : kIntroduction) {
        written += encode(line) + "\n\x1b[0m";
    }
    return written + encode(kStartPrompt);
}

inline std::string introduction_written() {
    return introduction_written([](std::string_view text) { return std::string(text); });
}

}  // namespace kirbalush::testing
