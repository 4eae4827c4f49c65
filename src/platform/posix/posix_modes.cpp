// The terminal modes the game sets itself.
#include "posix/posix_modes.h"

namespace kirbalush::posix {

namespace {

// A key of the kitty keyboard protocol ends with this byte.
constexpr cc_t kProtocolKeyEnd = 'u';

termios common_modes(const termios& found, bool controlling) {
    termios modes = found;
    // The texts and frames are lines joined by line feeds.
    modes.c_oflag |= OPOST | ONLCR;
    // A carriage return is how most terminals send Enter.
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNCR);
    // Without a foreground group to signal, the line discipline would only
    // swallow Ctrl+C and Ctrl+Z: the game reads them as input instead.
    if (controlling) {
        modes.c_lflag |= ISIG;
    } else {
        modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    return modes;
}

}  // namespace

termios canonical_modes(const termios& found, bool controlling) {
    termios modes = common_modes(found, controlling);
    modes.c_iflag |= ICRNL;
    modes.c_iflag &= ~static_cast<tcflag_t>(INLCR);
    // IEXTEN is what makes the line discipline honour VEOL2.
    modes.c_lflag |= ICANON | ECHO | IEXTEN;
    modes.c_cc[VEOL] = kProtocolKeyEnd;
    modes.c_cc[VEOL2] = found.c_cc[VINTR];
    return modes;
}

termios noncanonical_modes(const termios& found, bool controlling) {
    termios modes = common_modes(found, controlling);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // The line discipline flushes the output queue when it sends a signal
    // for a key, and may do so after the game's handler has written the
    // bytes that give the terminal back. The handler drops the frames not
    // yet shown itself, before it writes.
    modes.c_lflag |= NOFLSH;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace kirbalush::posix
