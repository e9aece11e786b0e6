// The one way the tests start a built program: every runner of
// tests/support (RunProgram, Session, TerminalSession) and every test that
// needs conditions of its own starts it here.
//
// The program runs in a directory of the test's, in a process group of its
// own (a session of its own when the pseudo-terminal is its controlling
// terminal), with the signals' default actions whatever the test was started
// with. It is killed with its whole group when the test is done with it, at
// its deadline, and when the test process itself is killed first. On a
// cross build it runs under the target's emulator. Its standard descriptors
// lead to pipes of the test's, a pseudo-terminal, descriptors the test
// opened, or nowhere; it can run as an unprivileged user, under resource
// limits, and behind a wrapper program such as strace.
//
// A program that cannot be started (its directory cannot be entered, the
// unprivileged user may not run it) fails the test with the reason, unless
// the test only probes whether it can, and counts as a program that exited
// with status 127 and wrote nothing.
#ifndef TESTS_SUPPORT_PROGRAM_UNDER_TEST_H
#define TESTS_SUPPORT_PROGRAM_UNDER_TEST_H

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Where one standard descriptor of the program leads.
struct Stream {
    enum class Kind {
        pipe,       // a pipe of the test's, which writes the input or reads the output
        terminal,   // the pseudo-terminal, where the test types and reads the screen
        descriptor, // a descriptor the test opened (a file, a FIFO, /dev/null), left open
        closed,     // no descriptor: the number is free when the program starts
        inherited,  // the test's own
    };
    Kind kind = Kind::pipe;
    int fd = -1; // the test's descriptor, for Kind::descriptor

    static Stream Pipe() { return {}; }
    static Stream Terminal() { return {Kind::terminal, -1}; }
    static Stream Descriptor(int fd) { return {Kind::descriptor, fd}; }
    static Stream Closed() { return {Kind::closed, -1}; }
    static Stream Inherited() { return {Kind::inherited, -1}; }
};

// A resource limit (RLIMIT_FSIZE, say), soft and hard alike.
struct Limit {
    int resource;
    rlim_t value;
};

struct StartOptions {
    std::vector<std::string> arguments; // after the program's name
    Stream in, out, err;
    // With a stream on the terminal: the terminal is the program's
    // controlling terminal, as under a shell. Without it the program only
    // reads from it, and its group is no session.
    bool controlling_terminal = true;
    // False: the terminal's echo is off before the program starts, as
    // another program or `stty -echo` may have left it.
    bool terminal_echo = true;
    // User and group nobody, with no supplementary groups, when the test
    // runs as root: file permissions then hold for the program.
    bool unprivileged = false;
    std::vector<Limit> limits;
    // Descriptors 3 onwards left open on /dev/null at the start, as a
    // program may inherit them; no other descriptor of the test's is left
    // open.
    int taken_descriptors = 0;
    // A program (looked up on PATH) and its arguments, which start the
    // program's own command line.
    std::vector<std::string> wrapper;
    // False for a program of the host's own (a shell), which runs as it is
    // on a cross build too; the programs built here run under the target's
    // emulator there.
    bool built_for_target = true;
    // The program's whole environment ("NAME=value"), when given; else the
    // test's.
    std::vector<std::string> environment;
    // A probe of whether the program can start at all: a start that fails
    // is no failure of the test, only start_failure() says why.
    bool may_fail_to_start = false;
};

// How the program ended.
struct Exit {
    int status = -1;        // its exit status, -1 unless it exited normally
    int signal = 0;         // the signal that ended it, 0 when none did
    bool timed_out = false; // killed at its deadline
};

class ProgramUnderTest {
public:
    using Clock = std::chrono::steady_clock;

    ProgramUnderTest(const std::string &program, const std::string &directory, const StartOptions &options = {});
    // Kills the program's group, should the program still run.
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest &) = delete;
    ProgramUnderTest &operator=(const ProgramUnderTest &) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    // Why the program could not be started; empty when it was.
    const std::string &start_failure() const { return start_failure_; }

    // ---- Standard input on a pipe
    // text is written as the program reads it, while ReadSome waits, and
    // the pipe is closed after it.
    void Feed(std::string_view text);
    // Writes text now, waiting while the pipe is full; false when the
    // program no longer reads it.
    bool Send(std::string_view text);
    void CloseInput();

    // ---- The pseudo-terminal
    // Types text at the keyboard.
    void Type(std::string_view text);
    // The descriptor of the program's side of the terminal, kept open by the
    // test so that its settings can be read after the end; -1 when none.
    int terminal() const { return slave_ >= 0 ? slave_ : master_; }
    // The terminal's settings as they were before the program started.
    const termios &terminal_at_start() const { return terminal_at_start_; }
    // Closes both sides of the terminal: the program's reads of it fail.
    void HangUp();

    // ---- What the program writes
    // Waits until the program writes, or closes a pipe, or the deadline
    // passes, and keeps what it wrote; feeds input meanwhile. False when no
    // output is left to wait for.
    bool ReadSome(Clock::time_point deadline);
    // True while a pipe of standard output or error is open.
    bool Writing() const { return from_out_ >= 0 || from_err_ >= 0; }
    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }
    // Everything the terminal displayed.
    const std::string &screen() const { return screen_; }

    // ---- Its end
    // Sends a signal to the program.
    void Signal(int signal_number);
    // Waits for the program to end; at the deadline its group is killed.
    // Whatever it left in its group is killed when it ends.
    Exit Wait(Clock::time_point deadline);
    // Reads until the program's output pipes close or the deadline passes,
    // waits for its end, then keeps what the terminal still holds.
    Exit Finish(Clock::time_point deadline);
    bool running() const { return pid_ > 0 && !ended_; }

private:
    void Reap(int status);
    // Kills the program's group and, when it leads a session, every process
    // of that session (a shell's jobs run in groups of their own).
    void KillAll();

    pid_t pid_ = -1;
    bool ended_ = false;
    bool leads_session_ = false;
    Exit exit_;
    Clock::time_point started_;
    std::string start_failure_;
    int to_in_ = -1;
    int from_out_ = -1;
    int from_err_ = -1;
    int master_ = -1;
    int slave_ = -1;
    termios terminal_at_start_{};
    std::string feed_;
    std::size_t fed_ = 0;
    bool feeding_ = false;
    std::string out_, err_, screen_;
};

// The words that start a program built here with its arguments: on a cross
// build the target's emulator comes first. For a command line typed at a
// shell the test starts.
std::vector<std::string> CommandLine(const std::string &program, const std::vector<std::string> &arguments);
// The time left until deadline, in whole milliseconds, for poll.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);
// True on a cross build, whose programs run under an emulator.
bool UnderEmulator();
// Throws std::runtime_error naming `what` and errno's reason unless ok: for
// the system calls of the runners, which a test cannot go on without.
void Check(bool ok, const char *what);
// Closes fd unless it is -1, and sets it to -1.
void CloseFd(int &fd);

// A pipe whose ends, close-on-exec, are closed with it.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe();
    ~Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
};

} // namespace testing_support

#endif
