// Program entry: the real platform, one game, and the exit status.
#include "ant_eater_game.h"
#include "end_of_input.h"
#include "system_platform.h"

int main() {
    using namespace kirbalush;
    // Creating the platform switches on colour output with automatic reset.
    const auto platform = make_system_platform();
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
