// The game's own terminal modes, derived from whatever modes it found.
#include <termios.h>

#include <gtest/gtest.h>

#include "posix/posix_modes.h"

namespace kirbalush::posix {
namespace {

// Checks the two sets of modes derived from those found: line_modes for reading whole lines and
// key_modes for reading byte by byte. Each case starts from cooked(), alters it as an stty command
// would and derives both sets, once as the controlling terminal and once not. The checks cover
// what is forced whatever was found and what is carried over. This helper is true only if all the
// wanted bits are set, so one missing flag fails it.
bool has(tcflag_t flags, tcflag_t wanted) {
    return (flags & wanted) == wanted;
}

// A terminal as a shell usually leaves it.
termios cooked() {
    termios modes{};
    modes.c_iflag = BRKINT | ICRNL | IXON;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_cflag = CREAD | CS8;
    modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VSUSP] = 0x1a;
    modes.c_cc[VEOF] = 0x04;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

TEST(PosixModes, EveryFoundModeGivesALineThatEnterEndsAndKeysByteByByte) {
    struct Case {
        const char* name;
        void (*left)(termios&);
    };
    const Case cases[] = {
        {"as a shell leaves it", [](termios&) {}},
        {"stty -icrnl", [](termios& modes) { modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL); }},
        {"stty igncr inlcr", [](termios& modes) { modes.c_iflag |= IGNCR | INLCR; }},
        {"stty raw",
         [](termios& modes) {
             modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | IXON);
             modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
             modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG);
         }},
        {"stty -icanon min 0 time 5",
         [](termios& modes) {
             modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
             modes.c_cc[VMIN] = 0;
             modes.c_cc[VTIME] = 5;
         }},
        {"stty intr ^X", [](termios& modes) { modes.c_cc[VINTR] = 0x18; }},
        {"stty -echo -iexten -onlcr",
         [](termios& modes) {
             modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | IEXTEN);
             modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
         }},
    };
    for (const Case& c : cases) {
        for (const bool controlling : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << c.name << (controlling ? "" : ", not controlling"));
            termios found = cooked();
            c.left(found);

            const termios line = canonical_modes(found, controlling);
            EXPECT_TRUE(has(line.c_lflag, ICANON | ECHO | IEXTEN));
            EXPECT_TRUE(has(line.c_iflag, ICRNL));
            EXPECT_EQ(line.c_iflag & (IGNCR | INLCR), 0U);
            // Enter and Ctrl+C as keys of the keyboard protocol end with 'u';
            // the interrupt character, as the player set it, ends a line
            // where it is no signal.
            EXPECT_EQ(line.c_cc[VEOL], 'u');
            EXPECT_EQ(line.c_cc[VEOL2], found.c_cc[VINTR]);
            EXPECT_EQ(line.c_cc[VINTR], found.c_cc[VINTR]);
            EXPECT_EQ(has(line.c_lflag, ISIG), controlling);
            EXPECT_TRUE(has(line.c_oflag, OPOST | ONLCR));

            const termios keys = noncanonical_modes(found, controlling);
            EXPECT_EQ(keys.c_lflag & (ICANON | ECHO), 0U);
            EXPECT_EQ(keys.c_iflag & (IXON | IGNCR), 0U);
            EXPECT_EQ(keys.c_cc[VMIN], 1);
            EXPECT_EQ(keys.c_cc[VTIME], 0);
            EXPECT_EQ(has(keys.c_lflag, ISIG), controlling);
            EXPECT_TRUE(has(keys.c_oflag, OPOST | ONLCR));
            // A signal key in play flushes nothing behind the game's back:
            // the game's way out drops the frames not yet shown itself,
            // before it writes what gives the terminal back.
            EXPECT_TRUE(has(keys.c_lflag, NOFLSH));

            // What the game has no need to change stays as found.
            for (const termios& own : {line, keys}) {
                EXPECT_EQ(own.c_cflag, found.c_cflag);
                EXPECT_EQ(own.c_iflag & BRKINT, found.c_iflag & BRKINT);
                EXPECT_EQ(own.c_lflag & (ECHOE | ECHOK), found.c_lflag & (ECHOE | ECHOK));
                EXPECT_EQ(own.c_cc[VINTR], found.c_cc[VINTR]);
                EXPECT_EQ(own.c_cc[VEOF], found.c_cc[VEOF]);
            }
            EXPECT_EQ(line.c_iflag & IXON, found.c_iflag & IXON);
            // A signal key at a prompt drops the line half typed, as the
            // player's own line discipline does.
            EXPECT_EQ(line.c_lflag & NOFLSH, found.c_lflag & NOFLSH);
            EXPECT_EQ(line.c_cc[VMIN], found.c_cc[VMIN]);
            EXPECT_EQ(line.c_cc[VTIME], found.c_cc[VTIME]);
            EXPECT_EQ(keys.c_iflag & (ICRNL | INLCR), found.c_iflag & (ICRNL | INLCR));
            EXPECT_EQ(keys.c_cc[VEOL], found.c_cc[VEOL]);
        }
    }
}

}  // namespace
}  // namespace kirbalush::posix
