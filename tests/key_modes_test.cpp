// The key-mode negotiation, fed events and times by hand.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_events.h"
#include "terminal/key_modes.h"
#include "terminal/protocol.h"

namespace kirbalush::testing {
namespace {

using State = KeyModes::State;

const std::string kProbe = cat({kQueryFlags, kRequestAttributes});
const std::string kConfirm = cat({kPushFlags, kQueryFlags, kRequestAttributes});
const std::string kLeaveWithBarrier = cat({kPopFlags, kFocusReportsOff, kRequestAttributes});

// A negotiation on a clock the test moves, with everything it wrote.
struct Negotiation {
    explicit Negotiation(KeyModes::Source source = KeyModes::Source::Terminal) : modes(source) {}

    KeyModes modes;
    double now = 100.0;
    std::string written;

    std::string begin() {
        modes.begin(now);
        return take();
    }
    // Events arriving `after` seconds from the last step; returns what the
    // negotiation wrote in answer.
    std::string at(double after, std::initializer_list<InputEvent> events = {}) {
        return at(after, std::vector<InputEvent>(events));
    }
    std::string at(double after, const std::vector<InputEvent>& events) {
        now += after;
        for (const InputEvent& event : events) {
            modes.feed(event, now);
        }
        modes.advance(now);
        return take();
    }
    std::string end_play() {
        modes.end_play(now);
        return take();
    }
    std::string take() {
        const KeyModes::Said said = modes.take_output();
        // Every request written is counted, so its answer goes to whoever
        // asked first.
        int requests = 0;
        for (auto at = said.bytes.find(kRequestAttributes); at != std::string::npos;
             at = said.bytes.find(kRequestAttributes, at + 1)) {
            ++requests;
        }
        EXPECT_EQ(said.requests, requests);
        written += said.bytes;
        return said.bytes;
    }
    bool on(Switch which) const { return (modes.switched() & TerminalState::bit(which)) != 0; }
    // Nothing switched on, and no answer awaited.
    bool nothing_on() const { return modes.switched() == 0 && modes.answers_awaited() == 0; }
    // The usual start in a terminal with confirmed release events.
    void play_with_releases() {
        begin();
        at(0.01, {flags_reply(0), kAttributes});
        at(0.01, {flags_reply(15), kAttributes});
    }
    void play_with_repeats() {
        begin();
        at(0.01, {kAttributes});
    }
};

TEST(KeyModes, SettlesWithEachKindOfTerminal) {
    struct Case {
        const char* name;
        std::vector<InputEvent> probe_answer;
        std::vector<InputEvent> confirm_answer;  // empty: never asked or silent
        double answer_after;
        std::string expected_after_probe;
        std::string expected_after_confirm;
        State state;
    };
    const Case cases[] = {
        {"the keyboard protocol, confirmed",
         {flags_reply(0), kAttributes},
         {flags_reply(15), kAttributes},
         0.02,
         kConfirm,
         std::string(kFocusReportsOn),
         State::Releases},
        {"flags with more bits than asked for",
         {flags_reply(0), kAttributes},
         {flags_reply(31), kAttributes},
         0.02,
         kConfirm,
         std::string(kFocusReportsOn),
         State::Releases},
        {"no protocol: only the device attributes",
         {kAttributes},
         {},
         0.02,
         std::string(kFocusReportsOn),
         "",
         State::Repeats},
        {"flags answered but no event types taken",
         {flags_reply(0), kAttributes},
         {flags_reply(0), kAttributes},
         0.02,
         kConfirm,
         cat({kPopFlags, kFocusReportsOn}),
         State::Repeats},
        {"event types but not every key as a code",
         {flags_reply(0), kAttributes},
         {flags_reply(3), kAttributes},
         0.02,
         kConfirm,
         cat({kPopFlags, kFocusReportsOn}),
         State::Repeats},
        {"flags answered, then silence",
         {flags_reply(0), kAttributes},
         {},
         0.02,
         kConfirm,
         cat({kPopFlags, kFocusReportsOn}),
         State::Repeats},
        {"a terminal that answers nothing",
         {},
         {},
         0.02,
         "",
         std::string(kFocusReportsOn),
         State::Repeats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        EXPECT_EQ(negotiation.begin(), kProbe);
        EXPECT_EQ(negotiation.modes.state(), State::Probing);
        EXPECT_TRUE((negotiation.modes.answers_awaited() > 0));

        std::string after_probe;
        for (const InputEvent& event : c.probe_answer) {
            after_probe += negotiation.at(c.answer_after / 2, {event});
        }
        if (c.probe_answer.empty()) {
            // A second of silence is the answer: just before it, still waiting.
            EXPECT_EQ(negotiation.at(kReplySeconds - 0.001), "");
            EXPECT_TRUE(negotiation.modes.waiting());
            after_probe = negotiation.at(0.001);
            EXPECT_EQ(after_probe, c.expected_after_confirm);
            EXPECT_EQ(negotiation.modes.state(), c.state);
            continue;
        }
        EXPECT_EQ(after_probe, c.expected_after_probe);
        if (negotiation.modes.state() == State::Confirming) {
            EXPECT_TRUE(negotiation.on(Switch::KeyboardFlags));
            std::string after_confirm;
            for (const InputEvent& event : c.confirm_answer) {
                after_confirm += negotiation.at(c.answer_after / 2, {event});
            }
            if (c.confirm_answer.empty()) {
                after_confirm = negotiation.at(kReplySeconds);
            }
            EXPECT_EQ(after_confirm, c.expected_after_confirm);
        }
        EXPECT_EQ(negotiation.modes.state(), c.state);
        EXPECT_FALSE(negotiation.modes.waiting());
        EXPECT_EQ(negotiation.on(Switch::KeyboardFlags), c.state == State::Releases);
        EXPECT_TRUE(negotiation.on(Switch::FocusReports));
        EXPECT_EQ(negotiation.modes.answers_awaited(), 0);
    }
}

TEST(KeyModes, BeforeTheFirstPromptAsksWhetherAProgramLeftFlagsOn) {
    struct Case {
        const char* name;
        std::vector<InputEvent> answer;  // empty: none within the time
        bool flags_found_on;
    };
    const Case cases[] = {
        {"flags left pushed", {flags_reply(15), kAttributes}, true},
        {"the protocol, no flags", {flags_reply(0), kAttributes}, false},
        {"no protocol", {kAttributes}, false},
        {"no answer", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        negotiation.modes.ask(negotiation.now);
        EXPECT_EQ(negotiation.take(), cat({kSaveCursor, kProbe}));
        EXPECT_TRUE((negotiation.modes.answers_awaited() > 0));
        if (c.answer.empty()) {
            negotiation.at(kReplySeconds - 0.001);
            EXPECT_TRUE(negotiation.modes.waiting());
            negotiation.at(0.001);
        } else {
            negotiation.at(0.01, c.answer);
        }
        EXPECT_FALSE(negotiation.modes.waiting());
        EXPECT_EQ(negotiation.modes.state(), State::Line);
        EXPECT_EQ(negotiation.modes.flags_found_on(), c.flags_found_on);
        EXPECT_TRUE(negotiation.nothing_on());
        // Play asks again on its own screen.
        EXPECT_EQ(negotiation.begin(), kProbe);
    }
    Negotiation console(KeyModes::Source::Console);
    console.modes.ask(console.now);
    EXPECT_FALSE(console.modes.waiting());
    EXPECT_EQ(console.take(), "");
}

TEST(KeyModes, UnderReleaseEventsAKeyAsPlainTextIsATap) {
    // Pasted text, or an input method's: no release of it ever comes.
    Negotiation negotiation;
    negotiation.play_with_releases();
    negotiation.at(0.01, {typed(Key::Space), typed(Key::Q)});
    EXPECT_TRUE(negotiation.modes.is_held(Key::Space, negotiation.now));
    EXPECT_FALSE(negotiation.modes.is_held(Key::Space, negotiation.now));
    negotiation.at(5.0);
    EXPECT_FALSE(negotiation.modes.is_held(Key::Space, negotiation.now));
    // A key held on the keyboard stays held through a paste.
    negotiation.at(0.01, {press(Key::Up)});
    negotiation.at(0.01, {typed(Key::Up)});
    EXPECT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    EXPECT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    // At the end, nothing of the paste is waited for.
    negotiation.at(0.01, {release(Key::Up)});
    negotiation.end_play();
    negotiation.at(0.01, {kAttributes});
    EXPECT_EQ(negotiation.modes.state(), State::Done);
}

TEST(KeyModes, ATerminalThatCannotBeWrittenToIsAskedNothingAndPlaysOnAutoRepeat) {
    Negotiation negotiation(KeyModes::Source::Unasked);
    negotiation.modes.ask(negotiation.now);
    EXPECT_EQ(negotiation.begin(), "");
    EXPECT_EQ(negotiation.modes.state(), State::Repeats);
    EXPECT_TRUE(negotiation.nothing_on());
    negotiation.at(0.01, {press(Key::Up)});
    EXPECT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    EXPECT_EQ(negotiation.end_play(), "");
    EXPECT_EQ(negotiation.modes.state(), State::Quieting);
    EXPECT_EQ(negotiation.written, "");
}

TEST(KeyModes, AnswersThatComeTooLateChangeNothing) {
    Negotiation negotiation;
    negotiation.begin();
    negotiation.at(kReplySeconds);
    ASSERT_EQ(negotiation.modes.state(), State::Repeats);
    EXPECT_EQ(negotiation.at(0.3, {flags_reply(0), kAttributes, flags_reply(15), kAttributes}), "");
    EXPECT_EQ(negotiation.modes.state(), State::Repeats);
}

TEST(KeyModes, KeysPressedWhileTheModeIsOpenActOnceItIsSettled) {
    struct Case {
        const char* name;
        bool confirmed;
        bool pressed_after_push;
        std::vector<bool> up_in_ticks;
    };
    const Case cases[] = {
        // Sent before the push, a press has no release coming: it is a tap.
        {"releases, pressed before the push", true, false, {true, false}},
        {"releases, pressed after the push and still held", true, true, {true, true}},
        {"auto-repeat", false, false, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        negotiation.begin();
        if (!c.pressed_after_push) {
            negotiation.at(0.001, {press(Key::Up)});
        }
        negotiation.at(0.01, {flags_reply(0)});
        negotiation.at(0.001, {kAttributes});
        if (c.pressed_after_push) {
            negotiation.at(0.001, {press(Key::Up)});
        }
        EXPECT_FALSE(negotiation.modes.is_held(Key::Up, negotiation.now));
        negotiation.at(0.01, {flags_reply(c.confirmed ? 15 : 0), kAttributes});
        for (const bool expected : c.up_in_ticks) {
            EXPECT_EQ(negotiation.modes.is_held(Key::Up, negotiation.now), expected);
            negotiation.at(0.1);
        }
    }
}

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

TEST(KeyModes, WithReleasesTheLastRepeatOfAHeldArrowAndItsReleaseInOneTickAddNoStep) {
    Negotiation negotiation;
    negotiation.play_with_releases();
    negotiation.at(0.01, {press(Key::Up)});
    ASSERT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    negotiation.at(0.1, {repeat(Key::Up)});
    ASSERT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    negotiation.at(0.1, {repeat(Key::Up), release(Key::Up)});
    EXPECT_FALSE(negotiation.modes.is_held(Key::Up, negotiation.now));
}

TEST(KeyModes, AFocusLossWhileTheTerminalIsAskedLetsGoOfEveryKey) {
    struct Case {
        const char* name;
        bool confirmed;
    };
    for (const Case c : {Case{"confirming the flags", true}, Case{"confirming, then no", false}}) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        negotiation.begin();
        negotiation.at(0.01, {flags_reply(0), kAttributes});
        ASSERT_EQ(negotiation.modes.state(), State::Confirming);
        // Held after the push, so a release would have come, but the focus
        // moved away first and takes the release with it.
        negotiation.at(0.001, {press(Key::Up), press(Key::Space)});
        negotiation.at(0.001, {kFocusOut});
        negotiation.at(0.01, {flags_reply(c.confirmed ? 15 : 0), kAttributes});
        EXPECT_FALSE(negotiation.modes.is_held(Key::Up, negotiation.now));
        EXPECT_FALSE(negotiation.modes.is_held(Key::Space, negotiation.now));
    }
}

TEST(KeyModes, TheWaitsOfTheEndPromptAreBounded) {
    // A barrier nobody answers ends after a second; a key whose auto-repeat
    // never falls silent is waited for three seconds from the end in all.
    Negotiation negotiation;
    negotiation.play_with_releases();
    negotiation.at(0.5, {press(Key::Up)});
    const double ended = negotiation.now;
    negotiation.end_play();
    negotiation.at(kReplySeconds - 0.001);
    EXPECT_EQ(negotiation.modes.state(), State::Barrier);
    negotiation.at(0.001);
    EXPECT_EQ(negotiation.modes.state(), State::Quieting);
    constexpr double kRepeat = 0.07;
    while (negotiation.modes.waiting() && negotiation.now - ended < 10) {
        negotiation.at(kRepeat, {typed(Key::Up)});
    }
    EXPECT_GE(negotiation.now - ended, 3.0);
    EXPECT_LT(negotiation.now - ended, 3.0 + kRepeat);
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
        {"repeats that never stop", {0.5, 1.0, 1.5, 2.0, 2.5, 2.9}, std::nullopt, 3.0, false},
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

TEST(KeyModes, InputThatEndsBeforePlayLeavesNothingSwitchedOn) {
    Negotiation probing;
    probing.begin();
    probing.modes.end_play(probing.now);
    EXPECT_EQ(probing.take(), "");
    EXPECT_EQ(probing.modes.state(), State::Done);

    Negotiation confirming;
    confirming.begin();
    confirming.at(0.01, {flags_reply(0), kAttributes});
    confirming.modes.end_play(confirming.now);
    EXPECT_EQ(confirming.take(), kPopFlags);
    EXPECT_EQ(confirming.modes.state(), State::Done);
    EXPECT_TRUE(confirming.nothing_on());
}

TEST(KeyModes, AConsoleThatReportsReleasesNeedsNoQuestionsAndNoBarrier) {
    Negotiation negotiation(KeyModes::Source::Console);
    EXPECT_EQ(negotiation.begin(), "");
    EXPECT_EQ(negotiation.modes.state(), State::Releases);
    negotiation.at(0.1, {press(Key::Q)});
    EXPECT_TRUE(negotiation.modes.is_held(Key::Q, negotiation.now));
    negotiation.end_play();
    negotiation.at(0.1, {kEnter});
    EXPECT_TRUE(negotiation.modes.waiting());
    negotiation.at(0.1, {release(Key::Q)});
    EXPECT_EQ(negotiation.modes.state(), State::Done);
    EXPECT_TRUE(negotiation.modes.answered());
    EXPECT_EQ(negotiation.written, "");
    EXPECT_TRUE(negotiation.nothing_on());
}

}  // namespace
}  // namespace kirbalush::testing
