// The introduction, the game loop and the end screen.
#include <string>
#include <string_view>

#include "display/colours.h"
#include "game_flow/end_of_input.h"
#include "world/ant_eater_game.h"

namespace kirbalush {

namespace {

constexpr std::string_view kIntroduction[] = {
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

constexpr std::string_view kStartPrompt = "Нажмите Enter, чтобы начать игру...";

void wait_for_enter(Platform& platform, std::string_view prompt) {
    if (!platform.prompt(prompt)) {
        throw EndOfInput();
    }
}

}  // namespace

void AntEaterGame::run() {
    for (const std::string_view line : kIntroduction) {
        platform_.print(std::string(line) + '\n');
    }
    wait_for_enter(platform_, kStartPrompt);
    platform_.begin(Phase::Play);

    create_outer_walls();
    create_anthills(kAnthillCount);
    create_ants(kAntCount);
    create_walls(kInnerWallCount);

    while (true) {
        draw_game();

        if (platform_.is_held(Key::Q)) {
            break;
        }

        // All four arrows are asked every tick, in this order, and the first
        // one held wins: Up beats Down beats Left beats Right, one step at most.
        const bool up = platform_.is_held(Key::Up);
        const bool down = platform_.is_held(Key::Down);
        const bool left = platform_.is_held(Key::Left);
        const bool right = platform_.is_held(Key::Right);
        if (up) {
            move_anteater(Direction::Up);
        } else if (down) {
            move_anteater(Direction::Down);
        } else if (left) {
            move_anteater(Direction::Left);
        } else if (right) {
            move_anteater(Direction::Right);
        }

        update_ants();
        deploy_trap();
        check_collisions();

        // The last ant gone ends the game at once: no frame shows the empty field.
        if (ants.empty()) {
            break;
        }

        platform_.sleep_for(kTickPauseSeconds);
    }

    // The prompt appears under the last frame, which still shows the state
    // from before the final tick's rules ran.
    std::string end_prompt(kWhite);
    if (score == 0) {
        end_prompt += "Игра окончена! Вы проиграли. Нажмите Enter для выхода.";
    } else {
        end_prompt += "Игра окончена! Победа! Ваши очки: ";
        end_prompt += std::to_string(score);
        end_prompt += ". Нажмите Enter для выхода.";
    }
    platform_.begin(Phase::EndScreen);
    wait_for_enter(platform_, end_prompt);
}

}  // namespace kirbalush
