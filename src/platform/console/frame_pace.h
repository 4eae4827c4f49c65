// The pace of frames on a terminal slower than the game: a frame goes out
// only once the terminal has shown the one before it, so the screen is
// never more than a frame behind the game, however slowly the terminal (a
// serial line, a congested link) takes what the game writes.
//
// Contract: pure; fed the times (seconds on a monotonic clock) when a frame
// asked for an answer and when the answer came. The terminal answers in
// order, and only after it has taken everything written before the
// request, so an answer says the frame before it is on the screen.
#pragma once

#include <optional>

namespace kirbalush {

// An answer this late is taken as lost: the terminal is drawn to again, as
// if it answered nothing. No terminal that answers at all takes this long
// for one frame, unless it has stopped reading altogether.
inline constexpr double kFrameAnswerLostSeconds = 10.0;

class FramePace {
public:
    // Frames are paced only where the terminal answers requests at all.
    void pace(bool answers) { pacing_ = answers; }
    bool pacing() const { return pacing_; }

    // The answer due has not come within kFrameAnswerLostSeconds.
    bool lost(double now) const { return asked_at_ && now - *asked_at_ >= kFrameAnswerLostSeconds; }
    // When the answer due is taken as lost.
    double lost_at() const { return asked_at_ ? *asked_at_ + kFrameAnswerLostSeconds : 0; }
    // A frame went out with a request behind it.
    void asked(double now) { asked_at_ = now; }
    // The frame's answer came, or is given up for lost, or a stop dropped it.
    void answered() { asked_at_.reset(); }
    // Whether an answer is due: the terminal has not shown the last frame
    // yet, and the tick's frame is not drawn.
    bool answer_due() const { return asked_at_.has_value(); }

private:
    bool pacing_ = false;
    std::optional<double> asked_at_;
};

}  // namespace kirbalush
