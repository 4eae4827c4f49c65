// The key-mode negotiation, fed events and times by hand: the way back to
// the line for the end prompt, and the way back into play after a stop.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "negotiation.h"

namespace kirbalush::testing {
namespace {

TEST(KeyModes, WithReleasesTheEndPromptPopsAtOnceThenWaitsOnlyForAKeyStillDown) {
    struct Case {
        const char* name;
        std::vector<InputEvent> before_the_answer;  // sent before the terminal took the pop
        bool quiet_after;
    };
    const Case cases[] = {
        {"Q let go before the pop", {release(Key::Q)}, false},
        // Its auto-repeat now comes as plain text: only silence tells.
        {"Q still down", {repeat(Key::Q)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        negotiation.play_with_releases();
        negotiation.at(0.5, {press(Key::Q)});
        ASSERT_TRUE(negotiation.modes.is_held(Key::Q, negotiation.now));

        // Popped at once: the end prompt shows on the main screen at once.
        EXPECT_EQ(negotiation.end_play(), kLeaveWithBarrier);
        EXPECT_EQ(negotiation.modes.state(), State::Barrier);
        EXPECT_TRUE((negotiation.modes.answers_awaited() > 0));
        EXPECT_FALSE(negotiation.on(Switch::KeyboardFlags));
        // What the terminal sent before it took the pop is dropped with it.
        std::vector<InputEvent> answer = c.before_the_answer;
        answer.push_back(kAttributes);
        for (const InputEvent& event : answer) {
            EXPECT_EQ(negotiation.at(0.01, {event}), "");
        }
        EXPECT_FALSE((negotiation.modes.answers_awaited() > 0));
        if (c.quiet_after) {
            EXPECT_EQ(negotiation.modes.state(), State::Quieting);
            negotiation.at(0.3, {typed(Key::Q)});
            negotiation.at(kQuietSeconds - 0.001);
            EXPECT_TRUE(negotiation.modes.waiting());
            negotiation.at(0.001);
        }
        EXPECT_EQ(negotiation.modes.state(), State::Done);
        EXPECT_FALSE(negotiation.modes.answered());
        EXPECT_TRUE(negotiation.nothing_on());
    }
}

// The end drops only the repeats of a key held when play ended. Any other
// key was typed for the line: a keyboard repeats only the key pressed
// last, so nothing after it is a repeat, and the wait is over.
TEST(KeyModes, TheEndDropsOnlyTheRepeatsOfAKeyHeldWhenPlayEnded) {
    enum class Terminal { AutoRepeat, Releases, Console };
    struct Case {
        const char* name;
        Terminal terminal;
        std::vector<std::vector<InputEvent>> reads;  // 0.1 s apart
        std::vector<InputEvent> line;
        State state;
    };
    const Case cases[] = {
        {"auto-repeat: q repeats, then x",
         Terminal::AutoRepeat,
         {{typed(Key::Q)}, {text(U'x')}},
         {text(U'x')},
         State::Done},
        {"auto-repeat: x and y in one read",
         Terminal::AutoRepeat,
         {{text(U'x'), text(U'y')}},
         {text(U'x'), text(U'y')},
         State::Done},
        {"auto-repeat: Space while Q was held",
         Terminal::AutoRepeat,
         {{typed(Key::Space)}},
         {typed(Key::Space)},
         State::Done},
        {"auto-repeat: the erase key",
         Terminal::AutoRepeat,
         {{control(0x7f)}},
         {control(0x7f)},
         State::Done},
        {"auto-repeat: only repeats",
         Terminal::AutoRepeat,
         {{typed(Key::Q)}, {typed(Key::Q)}},
         {},
         State::Quieting},
        // Q still down when the flags went: its repeats come as plain text.
        {"releases: q repeats, then x",
         Terminal::Releases,
         {{kAttributes}, {typed(Key::Q)}, {text(U'x')}},
         {text(U'x')},
         State::Done},
        // Typed before the terminal took the pop: the line has begun, and the
        // barrier's answer is still waited for.
        {"releases: x before the barrier's answer",
         Terminal::Releases,
         {{text(U'x')}, {kAttributes}},
         {text(U'x')},
         State::Done},
        {"a console: x while Q is down",
         Terminal::Console,
         {{text(U'x')}},
         {text(U'x')},
         State::Done},
        {"an Enter ends the line, and is none of it",
         Terminal::AutoRepeat,
         {{text(U'x'), kEnter, text(U'y')}},
         {text(U'x')},
         State::Done},
        // A line half typed is passed on by the end-of-input character, not
        // ended; the next one ends the input.
        {"Ctrl+D after text",
         Terminal::AutoRepeat,
         {{text(U'x'), only(InputKind::EndOfInput)}},
         {text(U'x')},
         State::Done},
        // Read on by the game: its keys are the line's, q's and the erase
        // key too.
        {"the line read on",
         Terminal::AutoRepeat,
         {{text(U'x')}, {typed(Key::Q)}, {control(0x7f)}},
         {text(U'x'), typed(Key::Q), control(0x7f)},
         State::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation(c.terminal == Terminal::Console ? KeyModes::Source::Console
                                                                : KeyModes::Source::Terminal);
        if (c.terminal == Terminal::AutoRepeat) {
            negotiation.play_with_repeats();
            negotiation.at(0.5, {typed(Key::Q)});
        } else {
            if (c.terminal == Terminal::Releases) {
                negotiation.play_with_releases();
            } else {
                negotiation.begin();
            }
            negotiation.at(0.5, {press(Key::Q)});
        }
        negotiation.end_play();
        for (const std::vector<InputEvent>& read : c.reads) {
            negotiation.at(0.1, read);
        }
        EXPECT_EQ(negotiation.modes.state(), c.state);
        EXPECT_EQ(negotiation.modes.line_begun(), !c.line.empty());
        EXPECT_EQ(negotiation.modes.line(), c.line);
        EXPECT_FALSE(negotiation.modes.ended());
        if (!negotiation.modes.answered()) {
            // The end-of-input character on a line of its own ends the input.
            negotiation.at(0.1, {only(InputKind::EndOfInput), only(InputKind::EndOfInput)});
            EXPECT_TRUE(negotiation.modes.ended());
        }
    }
}

TEST(KeyModes, AnEnterPressedWhileQIsStillHeldAnswersTheEndPrompt) {
    Negotiation negotiation;
    negotiation.play_with_releases();
    negotiation.at(0.5, {press(Key::Q)});
    negotiation.end_play();
    negotiation.at(0.002, {repeat(Key::Q), kEnter});
    EXPECT_TRUE(negotiation.modes.answered());
    // The barrier's answer is still to be dropped.
    EXPECT_EQ(negotiation.modes.state(), State::Barrier);
    negotiation.at(0.01, {kAttributes});
    EXPECT_EQ(negotiation.modes.state(), State::Done);
    EXPECT_TRUE(negotiation.modes.answered());
}

TEST(KeyModes, AnEndOfInputTypedAtTheEndPromptEndsItAsSoonAsNothingIsLeftToDrop) {
    struct Case {
        const char* name;
        bool releases;
        std::vector<std::vector<InputEvent>> reads;
        int reads_to_done;
    };
    const Case cases[] = {
        {"auto-repeat", false, {{only(InputKind::EndOfInput)}}, 1},
        // The barrier's answer must not reach the shell.
        {"behind the barrier", true, {{only(InputKind::EndOfInput)}, {kAttributes}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        if (c.releases) {
            negotiation.play_with_releases();
        } else {
            negotiation.play_with_repeats();
        }
        negotiation.at(0.5, {press(Key::Q)});
        negotiation.end_play();
        int reads = 0;
        for (const std::vector<InputEvent>& read : c.reads) {
            EXPECT_TRUE(negotiation.modes.waiting());
            for (const InputEvent& event : read) {
                negotiation.modes.feed(event, negotiation.now);
            }
            negotiation.at(0.01);
            ++reads;
            if (!negotiation.modes.waiting()) {
                break;
            }
        }
        EXPECT_EQ(reads, c.reads_to_done);
        EXPECT_EQ(negotiation.modes.state(), State::Done);
        EXPECT_TRUE(negotiation.modes.ended());
        EXPECT_FALSE(negotiation.modes.answered());
    }
}

TEST(KeyModes, AnEnterThatArrivesWithOrBeforeTheLastAnswerAnswersTheEndPrompt) {
    struct Case {
        const char* name;
        KeyModes::Source source;
        std::vector<InputEvent> after_end;  // in one read each
        std::vector<InputEvent> last;       // in the last read
    };
    // The prompt showed before the pop, so any Enter the game reads from
    // then on was pressed for it; the line mode would not see it again.
    const Case cases[] = {
        {"between the pop and its answer",
         KeyModes::Source::Terminal,
         {release(Key::Q), kEnter},
         {kAttributes}},
        {"in the read of the answer, after it",
         KeyModes::Source::Terminal,
         {release(Key::Q)},
         {kAttributes, kEnter}},
        {"in the read of Q's release, after it",
         KeyModes::Source::Console,
         {},
         {release(Key::Q), kEnter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation(c.source);
        if (c.source == KeyModes::Source::Terminal) {
            negotiation.play_with_releases();
        } else {
            negotiation.begin();
        }
        negotiation.at(0.5, {press(Key::Q)});
        negotiation.end_play();
        for (const InputEvent& event : c.after_end) {
            negotiation.at(0.01, {event});
        }
        negotiation.now += 0.01;
        for (const InputEvent& event : c.last) {
            negotiation.modes.feed(event, negotiation.now);
        }
        negotiation.modes.advance(negotiation.now);
        EXPECT_EQ(negotiation.modes.state(), State::Done);
        EXPECT_TRUE(negotiation.modes.answered());
    }
}

TEST(KeyModes, ABarrierNobodyAnswersEndsAfterASecondAndAHeldKeysRepeatsAreDroppedAsLongAsTheyCome) {
    // On a slow terminal the prompt shows seconds after Q, and the player
    // holds Q until it does: none of its repeats is the line's.
    Negotiation negotiation;
    negotiation.play_with_releases();
    negotiation.at(0.5, {press(Key::Up)});
    negotiation.end_play();
    negotiation.at(kReplySeconds - 0.001);
    EXPECT_EQ(negotiation.modes.state(), State::Barrier);
    negotiation.at(0.001);
    EXPECT_EQ(negotiation.modes.state(), State::Quieting);
    const double quieting = negotiation.now;
    constexpr double kRepeat = 0.07;
    while (negotiation.now - quieting < 10) {
        negotiation.at(kRepeat, {typed(Key::Up)});
        ASSERT_EQ(negotiation.modes.state(), State::Quieting) << negotiation.now - quieting;
    }
    EXPECT_TRUE(negotiation.modes.line().empty());
    negotiation.at(kQuietSeconds);
    EXPECT_EQ(negotiation.modes.state(), State::Done);
    EXPECT_TRUE(negotiation.modes.line().empty());
}

TEST(KeyModes, OnAConsoleAFocusLossEndsTheReleaseWait) {
    Negotiation negotiation(KeyModes::Source::Console);
    negotiation.begin();
    negotiation.at(0.5, {press(Key::Q)});
    negotiation.end_play();
    EXPECT_EQ(negotiation.modes.state(), State::AwaitingRelease);
    negotiation.at(0.1, {kFocusOut});
    EXPECT_EQ(negotiation.modes.state(), State::Done);
}

TEST(KeyModes, WithoutReleasesTheEndPromptWaitsUntilAutoRepeatFallsSilent) {
    struct Case {
        const char* name;
        std::vector<double> repeats;  // seconds after the end prompt showed
        std::optional<double> enter;
        double done_at;
        bool answered;
    };
    const Case cases[] = {
        {"no key held", {}, std::nullopt, 0.75, false},
        {"q repeating until 0.5 s", {0.1, 0.2, 0.3, 0.4, 0.5}, std::nullopt, 1.25, false},
        // Play read all input: an Enter now was pressed after the prompt showed.
        {"an Enter after the q's", {0.1, 0.2}, 0.3, 0.3, true},
        // Held on for seconds, as while a slow terminal draws the prompt.
        {"q repeating for 5 s",
         {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0},
         std::nullopt,
         5.75,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        negotiation.play_with_repeats();
        negotiation.at(0.5, {press(Key::Q)});
        EXPECT_EQ(negotiation.end_play(), kFocusReportsOff);
        EXPECT_FALSE(negotiation.on(Switch::FocusReports));
        const double shown = negotiation.now;
        for (const double at : c.repeats) {
            negotiation.at(shown + at - negotiation.now, {press(Key::Q)});
            EXPECT_TRUE(negotiation.modes.waiting()) << at;
        }
        if (c.enter) {
            negotiation.at(shown + *c.enter - negotiation.now, {kEnter});
        } else {
            negotiation.at(shown + c.done_at - 0.001 - negotiation.now);
            EXPECT_TRUE(negotiation.modes.waiting());
            negotiation.at(0.001);
        }
        EXPECT_EQ(negotiation.modes.state(), State::Done);
        EXPECT_NEAR(negotiation.now - shown, c.done_at, 1e-9);
        EXPECT_EQ(negotiation.modes.answered(), c.answered);
        EXPECT_EQ(negotiation.take(), "");
    }
}

TEST(KeyModes, AfterAStopEachStateIsSetUpAgain) {
    struct Case {
        const char* name;
        void (*reach)(Negotiation&);
        bool given_back;
        std::string expected;
        State state;
    };
    const auto probing = [](Negotiation& negotiation) { negotiation.begin(); };
    const auto confirming = [](Negotiation& negotiation) {
        negotiation.begin();
        negotiation.at(0.01, {flags_reply(0), kAttributes});
    };
    const auto releases = [](Negotiation& negotiation) { negotiation.play_with_releases(); };
    const auto repeats = [](Negotiation& negotiation) { negotiation.play_with_repeats(); };
    const auto barrier = [](Negotiation& negotiation) {
        negotiation.play_with_releases();
        negotiation.at(0.1, {press(Key::Q)});
        negotiation.end_play();
    };
    const auto quieting = [](Negotiation& negotiation) {
        negotiation.play_with_repeats();
        negotiation.end_play();
    };
    const Case cases[] = {
        {"asking, given back", probing, true, kProbe, State::Probing},
        // The question still stands: its answers are on their way.
        {"asking, not given back", probing, false, "", State::Probing},
        {"confirming, flags popped by the stop", confirming, true, kProbe, State::Probing},
        {"confirming, flags still pushed", confirming, false, "", State::Confirming},
        {"releases, flags popped by the stop", releases, true, cat({kPushFlags, kFocusReportsOn}),
         State::Releases},
        // A stop we did not see (SIGSTOP) left them pushed: a second push
        // would outlive the pop at exit.
        {"releases, flags still pushed", releases, false, cat({kSetFlags, kFocusReportsOn}),
         State::Releases},
        {"auto-repeat", repeats, true, std::string(kFocusReportsOn), State::Repeats},
        {"end prompt, given back", barrier, true, "", State::Done},
        // The barrier's answer is still on its way.
        {"end prompt, not given back", barrier, false, "", State::Barrier},
        {"end prompt without releases", quieting, true, "", State::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        c.reach(negotiation);
        negotiation.at(0.05, {press(Key::Up)});
        negotiation.take();
        negotiation.modes.resumed(c.given_back, negotiation.now);
        EXPECT_EQ(negotiation.take(), c.expected);
        EXPECT_EQ(negotiation.modes.state(), c.state);
        if (negotiation.modes.waiting()) {
            EXPECT_NEAR(negotiation.modes.deadline() - negotiation.now, kReplySeconds, 1e-9);
        }
        // The terminal answers what is still asked, and play goes on.
        if (c.state == State::Probing) {
            negotiation.at(0.01, {flags_reply(0), kAttributes});
        }
        if (negotiation.modes.state() == State::Confirming) {
            negotiation.at(0.01, {flags_reply(15), kAttributes});
        }
        const State settled = negotiation.modes.state();
        if (settled == State::Releases || settled == State::Repeats) {
            // Keys held before the stop are let go: their releases went to
            // the shell.
            EXPECT_FALSE(negotiation.modes.is_held(Key::Up, negotiation.now));
        }
    }
}

}  // namespace
}  // namespace kirbalush::testing
