// Finds where the device attributes answers end in what a terminal sends,
// without decoding anything else: for the way out, where nothing but the
// end of the last answer matters. Safe in a signal handler.
#pragma once

namespace kirbalush {

// Fed byte by byte; keeps its place across reads, as an answer may be split
// between them.
class AnswerScanner {
public:
    // Whether `c` ended an answer (ESC [ ? digits and semicolons c).
    bool ends_answer(char c) {
        if (c == '\x1b') {
            scan_ = Scan::Escape;
        } else if (scan_ == Scan::Escape) {
            scan_ = c == '[' ? Scan::Csi : Scan::Ground;
        } else if (scan_ == Scan::Csi) {
            scan_ = c == '?' ? Scan::Private : Scan::Ground;
        } else if (scan_ == Scan::Private && c == 'c') {
            scan_ = Scan::Ground;
            return true;
        } else if (scan_ == Scan::Private && !((c >= '0' && c <= '9') || c == ';')) {
            scan_ = Scan::Ground;
        }
        return false;
    }

private:
    enum class Scan { Ground, Escape, Csi, Private };
    Scan scan_ = Scan::Ground;
};

}  // namespace kirbalush
