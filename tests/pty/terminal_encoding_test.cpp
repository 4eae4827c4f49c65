// The built game in terminals of other encodings than UTF-8, as the locale
// names them: what it writes there and which key ends it.
#include <fcntl.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "introduction.h"
#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

// The text in the codeset, converted by the C library in one go.
std::string in_codeset(const char* codeset, std::string_view utf8) {
    const iconv_t converter = ::iconv_open(codeset, "UTF-8");
    EXPECT_NE(reinterpret_cast<std::intptr_t>(converter), -1) << codeset;
    std::string input(utf8);
    char* input_at = input.data();
    std::size_t input_left = input.size();
    std::array<char, 4096> buffer{};
    char* output_at = buffer.data();
    std::size_t output_left = buffer.size();
    EXPECT_EQ(::iconv(converter, &input_at, &input_left, &output_at, &output_left), 0U) << utf8;
    ::iconv_close(converter);
    return {buffer.data(), static_cast<std::size_t>(output_at - buffer.data())};
}

TEST(TerminalEncoding, TheTextsAreInTheLocalesEncodingAndItsRussianQEndsTheGame) {
    struct Case {
        const char* locale;
        const char* codeset;
        std::string quit;
    };
    const Case cases[] = {
        {"ru_RU.KOI8-R", "KOI8-R", "\xca"},  // й
        {"ru_RU.KOI8-R", "KOI8-R", "\xea"},  // Й
        {"ru_RU.CP1251", "CP1251", "\xe9"},  // й
        // The locale of containers and of many SSH sessions, with a terminal
        // that speaks UTF-8.
        {"C", "UTF-8", "\xd0\xb9"},
    };
    // The C library's conversion, which gives the expected bytes, checked
    // against the encodings' tables once.
    ASSERT_EQ(in_codeset("KOI8-R", "Добро"), "\xe4\xcf\xc2\xd2\xcf");
    ASSERT_EQ(in_codeset("CP1251", "Добро"), "\xc4\xee\xe1\xf0\xee");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ", quit " + ::testing::PrintToString(c.quit));
        TerminalOptions options;
        options.environment = {std::string("LOCPATH=") + KIRBALUSH_TEST_LOCALES,
                               std::string("LC_ALL=") + c.locale};
        PtySession session(options);
        // Asked before anything shows: did a program leave keyboard flags on?
        const std::string introduction = std::string(kSaveCursor) + std::string(kQueryFlags) +
                                         std::string(kRequestAttributes) +
                                         introduction_written([&c](std::string_view text) {
                                             return in_codeset(c.codeset, text);
                                         });
        ASSERT_TRUE(session.wait_for(in_codeset(c.codeset, kStartPrompt), 10)) << session.output();
        EXPECT_EQ(session.output().substr(0, introduction.size()), introduction);

        session.send("\r");
        EXPECT_TRUE(session.wait_for(in_codeset(c.codeset, "Очки: 0\n"), 5));
        EXPECT_TRUE(session.wait_for(in_codeset(c.codeset, "Таймер ловушки: "), 5));
        session.send(c.quit);
        EXPECT_TRUE(session.wait_for(in_codeset(c.codeset, "Игра окончена!"), 5));
        EXPECT_TRUE(session.wait_for(in_codeset(c.codeset, "Нажмите Enter для выхода."), 5));
        session.pump(0.1);
        session.send("\r");
        EXPECT_EQ(session.wait_exit(5), 0);
    }
}

TEST(TerminalEncoding, TheRefusalToStartWithoutATerminalIsInTheLocalesEncodingToo) {
    int error_pipe[2];
    ASSERT_EQ(::pipe(error_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("LOCPATH", KIRBALUSH_TEST_LOCALES, 1);
        ::setenv("LC_ALL", "ru_RU.KOI8-R", 1);
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        ::dup2(error_pipe[1], STDERR_FILENO);
        ::execl(KIRBALUSH_BINARY, KIRBALUSH_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(error_pipe[1]);
    std::string errors;
    std::array<char, 512> buffer{};
    for (ssize_t got = 0; (got = ::read(error_pipe[0], buffer.data(), buffer.size())) > 0;) {
        errors.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(error_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(errors, in_codeset("KOI8-R",
                                 "Кирбалуш: стандартный ввод не является терминалом, а без него "
                                 "нельзя ни управлять муравьедом, ни выйти из игры. Запустите "
                                 "игру в терминале.\n"));
}

}  // namespace
}  // namespace kirbalush::testing
