// The program's whole life on a platform: one game, and the exit status.
#include "program.h"

#include "ant_eater_game.h"
#include "end_of_input.h"
#include "system_platform.h"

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
