// The terminal the pseudo-terminal tests play.
#include "terminal_model.h"

#include <cstdlib>

#include "escapes_in.h"

namespace kirbalush::testing {

namespace {

// The keyboard protocol's flags: escape codes for keys that are ambiguous
// (Ctrl and a letter), release events, every key as an escape code.
constexpr int kDisambiguate = 1;
constexpr int kEventTypes = 2;
// The flags are bits of one number, so a pushed 15 turns on all three of these, while a pushed 1
// makes only Ctrl keys come as codes.
constexpr int kAllKeysAsCodes = 8;

// An empty field takes the default. Otherwise `atoi` stops at the first character that is no
// digit, and the copy gives it the terminating null a view lacks.
int number(std::string_view field, int otherwise) {
    return field.empty() ? otherwise : std::atoi(std::string(field).c_str());
}

}  // namespace

TerminalModel::TerminalModel(TerminalKind kind, int flags_left_pushed,
                             bool ignores_alternate_screen)
    : kind_(kind), ignores_alternate_screen_(ignores_alternate_screen) {
    if (flags_left_pushed != 0) {
        stacks_[0].push_back(flags_left_pushed);
    }
    // Kept so that flags_left() compares with what was there at the start, and a previous
    // program's flags don't count as the game's.
    found_ = stacks_[0];
}

// Plain text is skipped; only control sequences change the state. A sequence split between two
// calls waits in pending_: after "\x1b[>1" nothing happens until the next call brings "u".
std::string TerminalModel::feed(std::string_view bytes) {
    std::string input = pending_ + std::string(bytes);
    pending_.clear();
    std::size_t i = 0;
    while (i < input.size()) {
        if (input[i] != '\x1b') {
            ++i;
            continue;
        }
        const std::optional<Escape> escape = escape_at(input, i);
        if (!escape) {
            pending_ = input.substr(i);
            break;
        }
        if (escape->control_sequence) {
            control_sequence(escape->parameters, escape->final_byte);
        }
        i = escape->end;
    }
    std::string answers;
    // The swap empties answers_, so an answer goes out once.
    answers.swap(answers_);
    return answers;
}

void TerminalModel::control_sequence(std::string_view parameters, char final_byte) {
    if (final_byte == 'u') {
        keyboard(parameters);
    } else if (final_byte == 'c' && parameters.empty()) {
        if (kind_ == TerminalKind::Legacy) {
            answers_ += "\x1b[?64;1;2;6;22c";
        } else if (kind_ != TerminalKind::Silent) {
            answers_ += "\x1b[?62;22c";
        }
    } else if ((final_byte == 'h' || final_byte == 'l') && !parameters.empty() &&
               parameters.front() == '?') {
        mode(parameters.substr(1), final_byte == 'h');
    }
}

void TerminalModel::keyboard(std::string_view parameters) {
    const bool protocol = kind_ == TerminalKind::Protocol;
    if (parameters == "?") {
        if (protocol) {
            answers_ += "\x1b[?" + std::to_string(flags_now()) + "u";
        } else if (kind_ == TerminalKind::PartialProtocol) {
            answers_ += "\x1b[?0u";
        }
        return;
    }
    // The check for empty parameters must come before front() and substr(1) below.
    if (!protocol || parameters.empty()) {
        return;
    }
    const std::string_view rest = parameters.substr(1);
    switch (parameters.front()) {
    case '>':
        stack().push_back(number(rest, 0));
        return;
    case '<':
        // Without a number one entry is popped, and popping more than the stack holds just empties
        // it.
        for (int pops = number(rest, 1); pops > 0 && !stack().empty(); --pops) {
            stack().pop_back();
        }
        return;
    case '=':
        // This replaces the top entry and never adds one, so on an empty stack it does nothing.
        // What follows the semicolon is ignored.
        if (!stack().empty()) {
            stack().back() = number(rest.substr(0, rest.find(';')), 0);
        }
        return;
    default:
        return;
    }
}

void TerminalModel::mode(std::string_view parameters, bool set) {
    const int which = number(parameters, 0);
    switch (which) {
    case 1049:
        if (!ignores_alternate_screen_) {
            // This also changes which stack stack() and flags_now() use. Flags pushed on one
            // screen stay on its stack, out of effect, while the other is shown.
            alternate_ = set;
        }
        return;
    case 25:
        cursor_hidden_ = !set;
        return;
    case 1004:
        focus_reports_ = set;
        return;
    case 2026:
        synchronized_ = set;
        return;
    default:
        return;
    }
}

int TerminalModel::flags_now() const {
    const std::vector<int>& stack = stacks_[alternate_ ? 1 : 0];
    return stack.empty() ? 0 : stack.back();
}

// The answer depends on the flags at the moment of the call. Ctrl+C is "\x03" with no flags,
// "\x1b[99;5u" with 1, and with 3 that press followed by the release "\x1b[99;5:3u".
std::string TerminalModel::key(TestKey key) const {
    const int flags = flags_now();
    struct Encoding {
        const char* legacy;
        int code;  // the protocol's code of the key
        bool ctrl;
    };
    Encoding encoding{};
    switch (key) {
    case TestKey::Enter:
        encoding = {"\r", 13, false};
        break;
    case TestKey::Q:
        encoding = {"q", 113, false};
        break;
    case TestKey::Space:
        encoding = {" ", 32, false};
        break;
    case TestKey::Up:
        // The arrow's press is an escape sequence whatever the flags, so only the release depends
        // on them.
        if ((flags & kEventTypes) != 0) {
            return "\x1b[A\x1b[1;1:3A";
        }
        return "\x1b[A";
    case TestKey::CtrlC:
        encoding = {"\x03", 99, true};
        break;
    case TestKey::CtrlD:
        encoding = {"\x04", 100, true};
        break;
    case TestKey::CtrlX:
        encoding = {"\x18", 120, true};
        break;
    case TestKey::CtrlZ:
        encoding = {"\x1a", 122, true};
        break;
    case TestKey::CtrlBackslash:
        encoding = {"\x1c", 92, true};
        break;
    }
    const bool as_code =
        (flags & kAllKeysAsCodes) != 0 || (encoding.ctrl && (flags & kDisambiguate) != 0);
    // A key sent as its legacy byte has no release, even with kEventTypes set: with flags 3, Q is
    // just "q".
    if (!as_code) {
        return encoding.legacy;
    }
    const std::string code = std::to_string(encoding.code);
    // The release's event type follows the modifiers after a colon, so they are written even when
    // no modifier is held: Q is released as "\x1b[113;1:3u".
    const std::string modifiers = encoding.ctrl ? "5" : "1";
    std::string bytes = "\x1b[" + code + (encoding.ctrl ? ";5" : "") + "u";
    if ((flags & kEventTypes) != 0) {
        bytes += "\x1b[" + code + ";" + modifiers + ":3u";
    }
    return bytes;
}

}  // namespace kirbalush::testing
