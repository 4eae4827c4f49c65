// The program's whole life on a platform: one game, and the exit status.
#include "game_flow/program.h"

#include "console/system_platform.h"
#include "game_flow/end_of_input.h"
#include "world/ant_eater_game.h"

namespace kirbalush {

int play_program(std::unique_ptr<Platform> platform) {
    if (!platform) {
        write_error_line(
            "Кирбалуш: стандартный ввод не является терминалом, а без него нельзя ни "
            "управлять муравьедом, ни выйти из игры. Запустите игру в терминале.");
        return 2;
    }
    try {
        AntEaterGame game(kFieldWidth, kFieldHeight, *platform);
        game.run();
    } catch (const EndOfInput&) {
        return 1;
    }
    return 0;
}

}  // namespace kirbalush
