// The terminal's text encoding on POSIX systems.
#include "posix/posix_encoding.h"

#include <langinfo.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "terminal/utf8.h"

namespace kirbalush::posix {

namespace {

// The Russian alphabet: an encoding without all of it cannot show the game.
constexpr std::string_view kCyrillic =
    "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

// The table covers Latin-1, the Latin and Greek letters and the Cyrillic
// block: whatever a Russian text may hold besides ASCII.
constexpr char32_t kTableFirst = 0x80;
constexpr char32_t kTableEnd = 0x500;

// Some iconv implementations take the input as const char**, others as
// char**; the game's input is never written to either way.
template <typename Input>
std::size_t call_iconv(std::size_t (*iconv_function)(iconv_t, Input**, std::size_t*, char**,
                                                     std::size_t*),
                       iconv_t handle, const char** input, std::size_t* input_left, char** output,
                       std::size_t* output_left) {
    return iconv_function(handle, const_cast<Input**>(input), input_left, output, output_left);
}

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// Converts all of `text`, from a fresh state; false if a character has no
// conversion or is cut short.
bool convert_whole(iconv_t handle, std::string_view text, std::string& out) {
    call_iconv(&::iconv, handle, nullptr, nullptr, nullptr, nullptr);
    const char* input = text.data();
    std::size_t input_left = text.size();
    std::array<char, 256> buffer{};
    while (true) {
        char* output = buffer.data();
        std::size_t output_left = buffer.size();
        // With no input left, the call writes what brings a stateful
        // encoding back to its initial state.
        const std::size_t result =
            input_left > 0
                ? call_iconv(&::iconv, handle, &input, &input_left, &output, &output_left)
                : call_iconv(&::iconv, handle, nullptr, nullptr, &output, &output_left);
        out.append(buffer.data(), static_cast<std::size_t>(output - buffer.data()));
        if (result == kFailed && errno != E2BIG) {
            return false;
        }
        if (result != kFailed && input_left == 0 && output == buffer.data()) {
            return true;
        }
    }
}

// iconv_open's answer, or none where it fails with its (iconv_t)-1.
detail::Iconv open_iconv(const std::string& target, const std::string& source) {
    const iconv_t handle = ::iconv_open(target.c_str(), source.c_str());
    return detail::Iconv(reinterpret_cast<std::intptr_t>(handle) == -1 ? nullptr : handle);
}

bool is_utf8(std::string_view codeset) {
    std::string plain;
    for (const char c : codeset) {
        if (c != '-' && c != '_') {
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return plain == "utf8";
}

// A converter between UTF-8 and the codeset, or none where there is nothing
// to convert or the codeset cannot show the game's texts.
detail::Iconv open_converter(std::string_view codeset, bool from_utf8) {
    if (codeset.empty() || is_utf8(codeset)) {
        return nullptr;
    }
    const std::string name(codeset);
    detail::Iconv converter = open_iconv(name, "UTF-8");
    std::string shown;
    if (!converter || !convert_whole(converter.get(), kCyrillic, shown)) {
        return nullptr;
    }
    return from_utf8 ? std::move(converter) : open_iconv("UTF-8", name);
}

}  // namespace

std::string locale_codeset() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* name = ::nl_langinfo(CODESET);
        codeset = name != nullptr ? name : "";
    }
    std::setlocale(LC_CTYPE, previous.c_str());
    return codeset;
}

TextEncoder::TextEncoder(std::string_view codeset) : converter_(open_converter(codeset, true)) {
    if (!converter_) {
        return;
    }
    table_.resize(kTableEnd - kTableFirst);
    std::string character;
    for (char32_t code_point = kTableFirst; code_point < kTableEnd; ++code_point) {
        character.clear();
        append_utf8(code_point, character);
        std::string& entry = table_[code_point - kTableFirst];
        if (!convert_whole(converter_.get(), character, entry)) {
            entry.clear();
        }
    }
}

void TextEncoder::encode(std::string_view utf8, std::string& out) {
    if (!converter_) {
        out += utf8;
        return;
    }
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t ascii_end = at;
        while (ascii_end < utf8.size() && static_cast<unsigned char>(utf8[ascii_end]) < 0x80) {
            ++ascii_end;
        }
        out.append(utf8, at, ascii_end - at);
        at = ascii_end;
        if (at == utf8.size()) {
            return;
        }
        const auto [length, code_point] = utf8_character(utf8.substr(at));
        if (length == 0) {
            out += '?';
            ++at;
            continue;
        }
        if (code_point < kTableEnd) {
            const std::string& entry = table_[code_point - kTableFirst];
            out += entry.empty() ? std::string_view("?") : std::string_view(entry);
        } else {
            encode_one(utf8.substr(at, length), out);
        }
        at += length;
    }
}

void TextEncoder::encode_one(std::string_view character, std::string& out) {
    std::string converted;
    out += convert_whole(converter_.get(), character, converted) ? converted : "?";
}

InputTranscoder::InputTranscoder(std::string_view codeset)
    : converter_(open_converter(codeset, false)) {}

void InputTranscoder::convert(std::string_view bytes, std::string& out) {
    if (!converter_) {
        out += bytes;
        return;
    }
    pending_ += bytes;
    const char* input = pending_.data();
    std::size_t input_left = pending_.size();
    std::array<char, 256> buffer{};
    while (input_left > 0) {
        char* output = buffer.data();
        std::size_t output_left = buffer.size();
        const std::size_t result =
            call_iconv(&::iconv, converter_.get(), &input, &input_left, &output, &output_left);
        out.append(buffer.data(), static_cast<std::size_t>(output - buffer.data()));
        if (result != kFailed || errno == EINVAL) {
            // All converted, or a character the next read completes.
            break;
        }
        if (errno != E2BIG) {
            ++input;
            --input_left;
        }
    }
    pending_.erase(0, pending_.size() - input_left);
}

void InputTranscoder::reset() {
    pending_.clear();
    if (converter_) {
        call_iconv(&::iconv, converter_.get(), nullptr, nullptr, nullptr, nullptr);
    }
}

void InputDecoder::feed(std::string_view bytes, std::vector<InputEvent>& events) {
    if (!transcoder_.converts()) {
        decoder_.feed(bytes, events);
        return;
    }
    converted_.clear();
    transcoder_.convert(bytes, converted_);
    decoder_.feed(converted_, events);
}

void InputDecoder::reset() {
    decoder_ = KeyDecoder{};
    transcoder_.reset();
}

}  // namespace kirbalush::posix
