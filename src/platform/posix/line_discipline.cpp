// What a control character means by the terminal's own modes.
#include "posix/line_discipline.h"

#include <signal.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "terminal/utf8.h"

namespace kirbalush::posix {

namespace {

// What a key typed, as the bytes the terminal sent for it where no keyboard
// protocol was on.
std::string text_of(const InputEvent& event) {
    std::string text;
    switch (event.kind) {
    case InputKind::Text:
    case InputKind::Typed:
        if (event.value > 0) {
            append_utf8(static_cast<char32_t>(event.value), text);
            return text;
        }
        break;
    case InputKind::Control:
        return std::string(1, static_cast<char>(event.value));
    case InputKind::Press:
    case InputKind::Repeat:
        break;
    default:
        return text;
    }
    switch (*event.key) {
    case Key::Q:
        return "q";
    case Key::Space:
        return " ";
    case Key::Up:
        return "\x1b[A";
    case Key::Down:
        return "\x1b[B";
    case Key::Right:
        return "\x1b[C";
    case Key::Left:
        return "\x1b[D";
    }
    return text;
}

bool is(const termios& modes, int slot, unsigned char byte) {
    const cc_t set = modes.c_cc[slot];
    // _POSIX_VDISABLE, which `stty ... undef` sets, is itself a byte a key
    // can send (Ctrl+Space sends 0 where it is 0): it matches nothing.
    return set == byte && set != static_cast<cc_t>(_POSIX_VDISABLE);
}

}  // namespace

LineAction line_action(const termios& modes, unsigned char byte) {
    if (is(modes, VINTR, byte)) {
        return LineAction::Interrupt;
    }
    if (is(modes, VQUIT, byte)) {
        return LineAction::Quit;
    }
    if (is(modes, VSUSP, byte)) {
        return LineAction::Suspend;
    }
    if (is(modes, VEOF, byte)) {
        return LineAction::EndOfInput;
    }
    return LineAction::None;
}

int signal_of(LineAction action) {
    switch (action) {
    case LineAction::Interrupt:
        return SIGINT;
    case LineAction::Quit:
        return SIGQUIT;
    case LineAction::Suspend:
        return SIGTSTP;
    default:
        return 0;
    }
}

std::optional<LineEnd> line_end_at(const InputEvent& event, const termios& modes,
                                   bool line_feed_last) {
    if (event.kind == InputKind::Enter) {
        return line_feed_last ? LineEnd::Enter : LineEnd::EnterKey;
    }
    if (event.kind != InputKind::Control) {
        return std::nullopt;
    }
    switch (line_action(modes, static_cast<unsigned char>(event.value))) {
    case LineAction::Interrupt:
        return LineEnd::Interrupt;
    case LineAction::Quit:
        return LineEnd::Quit;
    case LineAction::Suspend:
        return LineEnd::Suspend;
    case LineAction::EndOfInput:
        return LineEnd::InputEnded;
    case LineAction::None:
        break;
    }
    return std::nullopt;
}

std::string echo_of(const termios& modes, const std::vector<InputEvent>& typed) {
    std::string echo;
    if ((modes.c_lflag & ECHO) == 0) {
        return echo;
    }
    const bool erases = (modes.c_lflag & ECHOE) != 0;
    const bool control_shown = (modes.c_lflag & ECHOCTL) != 0;
    // The line so far: each character, and the cells its echo took.
    std::vector<std::pair<std::string, int>> line;
    const auto erase_last = [&] {
        for (int cell = 0; cell < line.back().second; ++cell) {
            echo += "\b \b";
        }
        line.pop_back();
    };
    for (const InputEvent& event : typed) {
        const std::string text = text_of(event);
        for (std::size_t at = 0; at < text.size();) {
            const auto byte = static_cast<unsigned char>(text[at]);
            std::size_t length = 1;
            while (byte >= 0xc0 && at + length < text.size() &&
                   (static_cast<unsigned char>(text[at + length]) & 0xc0) == 0x80) {
                ++length;
            }
            const std::string character = text.substr(at, length);
            at += length;
            if (byte >= 0x20 && byte != 0x7f) {
                echo += character;
                line.emplace_back(character, 1);
            } else if (is(modes, VERASE, byte)) {
                if (erases && !line.empty()) {
                    erase_last();
                }
            } else if (is(modes, VKILL, byte)) {
                if ((modes.c_lflag & ECHOKE) != 0 && erases) {
                    while (!line.empty()) {
                        erase_last();
                    }
                } else if ((modes.c_lflag & ECHOK) != 0) {
                    echo += '\n';
                }
                line.clear();
            } else if (is(modes, VWERASE, byte) && (modes.c_lflag & IEXTEN) != 0) {
                while (erases && !line.empty() && line.back().first == " ") {
                    erase_last();
                }
                while (erases && !line.empty() && line.back().first != " ") {
                    erase_last();
                }
            } else if (byte == '\t') {
                echo += '\t';
                line.emplace_back(character, 1);
            } else if (control_shown) {
                echo += '^';
                echo += static_cast<char>(byte == 0x7f ? '?' : byte + 0x40);
                line.emplace_back(character, 2);
            }
        }
    }
    return echo;
}

}  // namespace kirbalush::posix
