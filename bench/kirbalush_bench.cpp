// The game's own work per tick, measured against the clear command it runs
// before every frame. Prints as its last line:
//   tick work: A us; clear: B us; ratio: C
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "posix/posix_encoding.h"
#include "terminal/key_decoder.h"
#include "terminal/key_modes.h"
#include "world/ant_eater_game.h"

namespace kirbalush {
namespace {

// Chance from a seeded generator, a clock that stands still, no key held, and
// a terminal that only counts bytes: what is left is the game's own work.
class BenchPlatform final : public Platform {
public:
    double now() override { return clock_; }
    void sleep_for(double seconds) override { clock_ += seconds; }
    int random_int(int low, int high) override {
        return std::uniform_int_distribution<int>(low, high)(generator_);
    }
    bool is_held(Key /*key*/) override { return false; }
    void print(std::string_view text) override {
        printed_ += text.size();
        if (keep_last_) {
            last_.assign(text);
        }
    }
    bool prompt(std::string_view text) override {
        print(text);
        return true;
    }
    void clear_screen() override {}
    void begin(Phase /*phase*/) override {}
    std::size_t printed() const { return printed_; }
    void keep_last() { keep_last_ = true; }
    const std::string& last() const { return last_; }

private:
    double clock_ = 1000.0;
    std::mt19937 generator_{2024};
    std::size_t printed_ = 0;
    bool keep_last_ = false;
    std::string last_;
};

// A full field: the real set-up, plus a few traps so the trapping pass works.
void fill_field(AntEaterGame& game) {
    game.create_outer_walls();
    game.create_anthills(kAnthillCount);
    game.create_ants(kAntCount);
    game.create_walls(kInnerWallCount);
    for (int i = 0; i < 6; ++i) {
        game.traps.push_back(Trap{3 + 4 * i, 3 + 2 * i});
    }
}

void tick_rules(benchmark::State& state) {
    BenchPlatform platform;
    AntEaterGame game(kFieldWidth, kFieldHeight, platform);
    fill_field(game);
    const std::vector<Ant> ants = game.ants;
    const std::vector<Trap> traps = game.traps;
    int step = 0;
    for (auto _ : state) {
        // Every tick starts from the same full field, so ants never run out.
        game.ants = ants;
        game.traps = traps;
        game.move_anteater(step++ % 2 == 0 ? Direction::Left : Direction::Right);
        game.update_ants();
        game.deploy_trap();
        game.check_collisions();
        benchmark::DoNotOptimize(game.score);
    }
}
BENCHMARK(tick_rules)->Unit(benchmark::kMicrosecond);

void compose_frame(benchmark::State& state) {
    BenchPlatform platform;
    AntEaterGame game(kFieldWidth, kFieldHeight, platform);
    fill_field(game);
    for (auto _ : state) {
        game.draw_game();
    }
    benchmark::DoNotOptimize(platform.printed());
}
BENCHMARK(compose_frame)->Unit(benchmark::kMicrosecond);

// A frame on its way to a terminal in KOI8-R: what a terminal in another
// encoding than UTF-8 adds to every tick.
void encode_frame(benchmark::State& state) {
    BenchPlatform platform;
    platform.keep_last();
    AntEaterGame game(kFieldWidth, kFieldHeight, platform);
    fill_field(game);
    game.draw_game();
    posix::TextEncoder encoder("KOI8-R");
    std::string encoded;
    for (auto _ : state) {
        encoded.clear();
        encoder.encode(platform.last(), encoded);
        benchmark::DoNotOptimize(encoded.data());
    }
}
BENCHMARK(encode_frame)->Unit(benchmark::kMicrosecond);

void decode_second_of_keys(benchmark::State& state) {
    // One second of play in a terminal with release events: Up held with
    // auto-repeat at 25 a second, a Space tap, Q pressed at the end.
    std::string second = "\x1b[A";
    for (int i = 0; i < 25; ++i) {
        second += "\x1b[1;1:2A";
    }
    second += "\x1b[32u\x1b[32;1:3u\x1b[1;1:3A\x1b[113u";
    std::vector<InputEvent> events;
    for (auto _ : state) {
        // Through the key-mode negotiation, settled on release events, as in play.
        KeyModes modes(KeyModes::Source::Console);
        modes.begin(0);
        KeyDecoder decoder;
        events.clear();
        decoder.feed(second, events);
        double now = 0;
        for (const InputEvent& event : events) {
            modes.feed(event, now);
            now += 0.04;
        }
        benchmark::DoNotOptimize(modes.is_held(Key::Q, now));
    }
}
BENCHMARK(decode_second_of_keys)->Unit(benchmark::kMicrosecond);

void clear_command(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::system("clear >/dev/null 2>&1"));
    }
}
// The command runs in child processes, so only wall time tells its cost.
BENCHMARK(clear_command)->Unit(benchmark::kMicrosecond)->UseRealTime();

class BudgetReporter final : public benchmark::ConsoleReporter {
public:
    // Plain text, so the budget line can be read by scripts as it is.
    BudgetReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            microseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    double microseconds(const std::string& name) const {
        const auto found = microseconds_.find(name);
        return found == microseconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> microseconds_;
};

}  // namespace
}  // namespace kirbalush

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kirbalush::BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The worst case: a terminal whose encoding is not UTF-8.
    const double tick = reporter.microseconds("tick_rules") +
                        reporter.microseconds("compose_frame") +
                        reporter.microseconds("encode_frame");
    const double clear = reporter.microseconds("clear_command/real_time");
    std::printf("tick work: %.2f us; clear: %.0f us; ratio: %.4f\n", tick, clear,
                clear > 0 ? tick / clear : 0.0);
    benchmark::Shutdown();
    return 0;
}
