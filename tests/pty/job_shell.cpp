// The small job-control shell the pseudo-terminal tests run the game under.
#include "job_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace kirbalush::testing {

namespace {

void write_exactly(int fd, const void* data, std::size_t size) {
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::_exit(1);
    }
}

bool readable(int fd, int timeout_ms) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval limit{timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
    return ::select(fd + 1, &fds, nullptr, nullptr, &limit) > 0;
}

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the game finds in its environment, whatever the tests were started
// with: a UTF-8 terminal of the given type, and the commands the test
// stands in for ahead on PATH.
void set_environment(const TerminalOptions& options) {
    if (options.term != nullptr) {
        ::setenv("TERM", options.term, 1);
    } else {
        ::unsetenv("TERM");
    }
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    if (!options.path.empty()) {
        ::setenv("PATH", options.path.c_str(), 1);
    }
    if (!options.path_first.empty()) {
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (options.path_first + ":" + (path != nullptr ? path : "")).c_str(), 1);
    }
}

// The game the tests play: the one built with them, or another build named
// in the environment, to try the tests on an older game.
const char* game_binary(const char* variable, const char* built) {
    const char* other = std::getenv(variable);
    return other != nullptr && *other != '\0' ? other : built;
}

struct Process {
    pid_t pid = -1;
    bool stopped = false;
    bool ended = false;
    int status = 0;
};

struct JobState {
    pid_t group = -1;
    std::vector<Process> processes;  // in pipeline order
    bool stopped = false;
    int stop_status = 0;
};

// In a process of the job, just forked: its group, the terminal's
// foreground, signals as a shell leaves them for its jobs, its standard
// output; then the program.
[[noreturn]] void become(const TerminalOptions& options, pid_t group, int reports, int commands,
                         int output, const std::vector<const char*>& arguments) {
    const bool job_control = !options.new_session;
    if (job_control) {
        ::setpgid(0, group);
    } else {
        ::setsid();
    }
    if (job_control && !options.start_in_background && group == 0) {
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal_number : {SIGTTOU, SIGPIPE, SIGINT, SIGQUIT}) {
        ::signal(signal_number, SIG_DFL);
    }
    for (const int signal_number : options.ignored_signals) {
        ::signal(signal_number, SIG_IGN);
    }
    ::close(reports);
    ::close(commands);
    if (output >= 0) {
        ::dup2(output, STDOUT_FILENO);
        ::close(output);
    }
    for (const int fd : options.closed_descriptors) {
        ::close(fd);
    }
    if (options.nonblocking_input) {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    for (const std::string& entry : options.environment) {
        const std::size_t equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<const char*> argv = arguments;
    argv.push_back(nullptr);
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

// Starts the job the options ask for; its first process leads its group.
JobState start_job(const TerminalOptions& options, int reports, int commands, int pipe_write) {
    std::string seed;
    std::vector<const char*> game = {game_binary("KIRBALUSH_TEST_GAME", KIRBALUSH_BINARY)};
    if (options.seed) {
        seed = std::to_string(*options.seed);
        game = {game_binary("KIRBALUSH_TEST_SEEDED_GAME", KIRBALUSH_SEEDED_BINARY), seed.c_str()};
    }
    JobState job;
    const auto fork_into_job = [&](int output, const std::vector<const char*>& arguments) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            become(options, job.group < 0 ? 0 : job.group, reports, commands, output, arguments);
        }
        if (job.group < 0) {
            job.group = pid;
        }
        if (!options.new_session) {
            ::setpgid(pid, job.group);
        }
        job.processes.push_back({pid});
    };
    switch (options.launch) {
    case Launch::Alone:
        fork_into_job(pipe_write, game);
        break;
    case Launch::Script: {
        std::vector<const char*> script = {"/bin/sh", "-c", "\"$0\" \"$@\"; echo after"};
        script.insert(script.end(), game.begin(), game.end());
        fork_into_job(pipe_write, script);
        break;
    }
    case Launch::Pipeline: {
        int ends[2];
        if (::pipe(ends) != 0) {
            ::_exit(1);
        }
        fork_into_job(ends[1], game);
        ::close(ends[1]);
        const pid_t cat = ::fork();
        if (cat == 0) {
            ::dup2(ends[0], STDIN_FILENO);
            ::close(ends[0]);
            become(options, job.group, reports, commands, -1, {"/bin/cat"});
        }
        ::setpgid(cat, job.group);
        ::close(ends[0]);
        job.processes.push_back({cat});
        break;
    }
    }
    if (pipe_write >= 0) {
        ::close(pipe_write);
    }
    if (!options.new_session && !options.start_in_background) {
        ::tcsetpgrp(STDIN_FILENO, job.group);
    }
    return job;
}

// Whatever is still on its way to the terminal's input is what the shell
// would read as the player's next command.
void report_leftover(const termios& own_modes, int reports) {
    termios raw = own_modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    termios before{};
    ::tcgetattr(STDIN_FILENO, &before);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    ShellReport leftover;
    leftover.kind = ShellReport::Leftover;
    const double until = seconds_now() + 1.5;
    for (double left = 1.5; left > 0; left = until - seconds_now()) {
        if (!readable(STDIN_FILENO, static_cast<int>(left * 1000) + 1)) {
            continue;
        }
        const std::size_t room = leftover.bytes.size() - static_cast<std::size_t>(leftover.value);
        const ssize_t got =
            ::read(STDIN_FILENO, leftover.bytes.data() + leftover.value, room == 0 ? 1 : room);
        if (got <= 0 || room == 0) {
            break;
        }
        leftover.value += static_cast<int>(got);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
    write_exactly(reports, &leftover, sizeof leftover);
}

enum class JobChange { None, Stopped, Ended };

// Takes in what changed in the job's processes: the job has stopped once
// every process still running has, and ended once all have.
JobChange job_change(JobState& job) {
    int status = 0;
    pid_t pid = 0;
    while ((pid = ::waitpid(-job.group, &status, WNOHANG | WUNTRACED)) > 0) {
        for (Process& process : job.processes) {
            if (process.pid != pid) {
                continue;
            }
            process.stopped = WIFSTOPPED(status);
            process.ended = WIFEXITED(status) || WIFSIGNALED(status);
            process.status = status;
            if (process.stopped) {
                job.stop_status = status;
            }
        }
    }
    bool all_ended = true;
    bool all_held = true;  // stopped or ended
    for (const Process& process : job.processes) {
        all_ended = all_ended && process.ended;
        all_held = all_held && (process.stopped || process.ended);
    }
    if (all_ended) {
        return JobChange::Ended;
    }
    if (all_held && !job.stopped) {
        job.stopped = true;
        return JobChange::Stopped;
    }
    return JobChange::None;
}

void continue_job(JobState& job) {
    for (Process& process : job.processes) {
        process.stopped = false;
    }
    job.stopped = false;
    ::kill(-job.group, SIGCONT);
}

// Carries out the test's job commands and reports every stop and the end,
// taking the terminal back as bash does; returns when the job has ended.
void run_commands(const TerminalOptions& options, JobState& job, int reports, int commands,
                  const termios& own_modes, const termios& editing) {
    ShellReport report;
    while (true) {
        if (readable(commands, 10)) {
            char what = 0;
            if (::read(commands, &what, 1) != 1) {
                ::_exit(1);
            }
            if (what == 'f') {
                if (options.start_in_background) {
                    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes);
                }
                ::tcsetpgrp(STDIN_FILENO, job.group);
                continue_job(job);
            } else if (what == 'b') {
                continue_job(job);
            } else if (what == 'k') {
                // What bash does for `kill %1` on a stopped job.
                ::kill(-job.group, SIGTERM);
                ::kill(-job.group, SIGCONT);
            }
        }
        const JobChange change = job_change(job);
        if (change == JobChange::None) {
            continue;
        }
        const bool ended = change == JobChange::Ended;
        report.kind = ShellReport::Status;
        report.value = ended ? job.processes.back().status : job.stop_status;
        ::tcgetattr(STDIN_FILENO, &report.modes);
        write_exactly(reports, &report, sizeof report);
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        // Like bash: a job that stopped or was killed gets the shell's own
        // modes back; one that exited leaves its modes to the shell.
        if (!ended || WIFSIGNALED(report.value)) {
            ::tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes);
        }
        if (options.read_leftover) {
            report_leftover(own_modes, reports);
        }
        if (!ended && options.start_in_background) {
            ::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
        }
        if (ended) {
            return;
        }
    }
}

}  // namespace

void run_job_shell(const TerminalOptions& options, int reports, int commands, int pipe_write) {
    set_environment(options);
    // As an interactive shell: the keys that signal the foreground job do
    // not end the shell when it is the foreground itself.
    for (const int signal_number : {SIGTTOU, SIGINT, SIGQUIT}) {
        ::signal(signal_number, SIG_IGN);
    }
    if (options.modes_left_by_before != nullptr) {
        termios left{};
        ::tcgetattr(STDIN_FILENO, &left);
        options.modes_left_by_before(left);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &left);
    }
    termios own_modes{};
    ::tcgetattr(STDIN_FILENO, &own_modes);
    // While the shell reads a command line, as readline has it.
    termios editing = own_modes;
    editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    editing.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    editing.c_cc[VMIN] = 1;
    editing.c_cc[VTIME] = 0;
    if (options.start_in_background) {
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
    }

    JobState job = start_job(options, reports, commands, pipe_write);
    ShellReport started;
    started.value = job.processes.front().pid;
    started.modes = own_modes;
    write_exactly(reports, &started, sizeof started);
    run_commands(options, job, reports, commands, own_modes, editing);
    ::_exit(0);
}

}  // namespace kirbalush::testing
