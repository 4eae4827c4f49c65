// The key-mode negotiation, fed events and times by hand: the question
// before the first prompt, and the key modes of play settled with each kind
// of terminal.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "negotiation.h"

namespace kirbalush::testing {
namespace {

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
    // Reading a tap uses it up: the first call reports it and the second no longer does, so a
    // pasted key acts in a single tick.
    EXPECT_TRUE(negotiation.modes.is_held(Key::Space, negotiation.now));
    EXPECT_FALSE(negotiation.modes.is_held(Key::Space, negotiation.now));
    // Even a long pause must not bring the tap back.
    negotiation.at(5.0);
    EXPECT_FALSE(negotiation.modes.is_held(Key::Space, negotiation.now));
    // A key held on the keyboard stays held through a paste.
    negotiation.at(0.01, {press(Key::Up)});
    negotiation.at(0.01, {typed(Key::Up)});
    // Asked twice because a tap would pass the first check as well; only a key that is really held
    // passes both.
    EXPECT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    EXPECT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    // At the end, nothing of the paste is waited for.
    negotiation.at(0.01, {release(Key::Up)});
    negotiation.end_play();
    negotiation.at(0.01, {kAttributes});
    // Done follows the barrier's answer directly, without Quieting: Up was released, and the typed
    // keys left no key down.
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
    // The question has been given up by now. In Probing, a flags reply and the attributes would
    // lead to a push; here they must not, and the 15 must not count as a confirmation.
    EXPECT_EQ(negotiation.at(0.3, {flags_reply(0), kAttributes, flags_reply(15), kAttributes}), "");
    EXPECT_EQ(negotiation.modes.state(), State::Repeats);
}

TEST(KeyModes, KeysPressedWhileTheModeIsOpenActOnceItIsSettled) {
    struct Case {
        const char* name;
        bool confirmed;
        bool pressed_after_push;
        // What is_held() gives in ticks 0.1 seconds apart: true then false is a tap, true twice a
        // held key.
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
        // The attributes close the probe and this step pushes the flags. A press before it was
        // sent in the old mode, one after it in the new.
        negotiation.at(0.001, {kAttributes});
        if (c.pressed_after_push) {
            negotiation.at(0.001, {press(Key::Up)});
        }
        // While the mode is open no key counts as held. Asking must not use the press up either,
        // or the first tick below would miss it.
        EXPECT_FALSE(negotiation.modes.is_held(Key::Up, negotiation.now));
        // A reply of 15 settles on Releases, where a press made after the push holds; a 0 settles
        // on Repeats.
        negotiation.at(0.01, {flags_reply(c.confirmed ? 15 : 0), kAttributes});
        for (const bool expected : c.up_in_ticks) {
            EXPECT_EQ(negotiation.modes.is_held(Key::Up, negotiation.now), expected);
            negotiation.at(0.1);
        }
    }
}

TEST(KeyModes, WithReleasesTheLastRepeatOfAHeldArrowAndItsReleaseInOneTickAddNoStep) {
    Negotiation negotiation;
    negotiation.play_with_releases();
    negotiation.at(0.01, {press(Key::Up)});
    ASSERT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    negotiation.at(0.1, {repeat(Key::Up)});
    ASSERT_TRUE(negotiation.modes.is_held(Key::Up, negotiation.now));
    // The press has already acted in the earlier ticks. If the repeat counted as a new tap, the
    // key would act once more after it was let go.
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
        // Drops both presses while the answer is still due, so that neither outcome can turn them
        // into held keys or taps later.
        negotiation.at(0.001, {kFocusOut});
        negotiation.at(0.01, {flags_reply(c.confirmed ? 15 : 0), kAttributes});
        EXPECT_FALSE(negotiation.modes.is_held(Key::Up, negotiation.now));
        EXPECT_FALSE(negotiation.modes.is_held(Key::Space, negotiation.now));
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
