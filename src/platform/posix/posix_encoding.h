// The terminal's text encoding on POSIX systems.
//
// Contract: the game's texts are UTF-8. A terminal in another encoding
// (KOI8-R, CP1251, ...) gets them in its own, and its keys are read in it.
// The system says which encoding the terminal uses through the locale, read
// once from the C library; the conversions are iconv's, prepared once, so a
// character of the game's texts costs a table look-up. Where the locale's
// encoding cannot show Cyrillic (C, POSIX, ASCII: common in containers and
// over SSH, with a terminal that speaks UTF-8) or iconv does not know it,
// the texts stay UTF-8.
#pragma once

#include <iconv.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "keys/input_event.h"
#include "terminal/key_decoder.h"

namespace kirbalush::posix {

// The encoding the environment's locale names for text ("UTF-8",
// "KOI8-R", "ANSI_X3.4-1968", ...), or "" where it names no locale the
// system has. The game itself goes on in the C locale.
std::string locale_codeset();

namespace detail {

struct IconvCloser {
    void operator()(iconv_t handle) const { ::iconv_close(handle); }
};
// Empty where iconv cannot convert between the two.
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace detail

// The game's UTF-8 text to the terminal's encoding.
class TextEncoder {
public:
    // UTF-8 to a UTF-8 terminal: nothing to convert.
    TextEncoder() = default;
    explicit TextEncoder(std::string_view codeset);

    // Whether the terminal gets other bytes than the game's UTF-8.
    bool converts() const { return converter_ != nullptr; }
    // Appends the text in the terminal's encoding; a character the encoding
    // lacks becomes "?".
    void encode(std::string_view utf8, std::string& out);

private:
    void encode_one(std::string_view character, std::string& out);

    detail::Iconv converter_;
    // The encoding of each code point from U+0080 up, for every character
    // the game's texts use; empty where the encoding lacks it.
    std::vector<std::string> table_;
};

// The terminal's input bytes to UTF-8, for the key decoder.
class InputTranscoder {
public:
    // Input from a UTF-8 terminal: nothing to convert.
    InputTranscoder() = default;
    // Converts where the texts are converted, with the same encoding.
    explicit InputTranscoder(std::string_view codeset);

    bool converts() const { return converter_ != nullptr; }
    // Appends the bytes as UTF-8. A character split across reads is kept
    // for the next call; a byte that is no character is dropped.
    void convert(std::string_view bytes, std::string& out);
    // Forgets a character cut short, as after a stop.
    void reset();

private:
    detail::Iconv converter_;
    std::string pending_;
};

// The terminal's input bytes, in its encoding, to key events.
class InputDecoder {
public:
    // Input from a UTF-8 terminal.
    InputDecoder() = default;
    // Input in `codeset`, converted where the texts are converted.
    explicit InputDecoder(std::string_view codeset) : transcoder_(codeset) {}

    // Appends the events these bytes complete; a sequence or a character
    // split across reads is completed by a later call.
    void feed(std::string_view bytes, std::vector<InputEvent>& events);
    // Forgets a sequence cut short, as after a stop.
    void reset();

private:
    InputTranscoder transcoder_;
    KeyDecoder decoder_;
    std::string converted_;
};

}  // namespace kirbalush::posix
