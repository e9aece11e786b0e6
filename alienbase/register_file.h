// The register: "starship.dat", a file of 32-byte records in the working
// directory, owned by one object that every command goes through.
//
// A command takes the register once (Take), does its work through the
// operations below, and ends (EndCommand); nothing nests. Between Take and
// EndCommand the register holds the file's lock (flock: shared for a
// listing, exclusive for a write) and nothing else runs: the caller writes
// no output and reads no input until the command has ended, and no
// operation of the register writes standard output or calls back into its
// caller.
// Take answers what became of it (Taken), and the caller, who knows the
// command, says what was not done; the lines about the file itself (a
// failed open, read or write) are the register's (Report), written on
// standard error after the lock is let go.
//
// The one trust rule: the ids the register has read stand for the file only
// within the hold of the lock in which they were read. While this process
// holds the lock without a break, no program that takes the lock changes the
// file, and this process notes its own writes; between two holds anything
// may have happened (a file system that stamps coarsely can show the same
// size and times after a change), so each hold reads the file again.
// That is all it trusts: the index, and the memory of the last record found,
// are kept for one hold and dropped with it.
//
// What a crash can leave. A record of 32 zero bytes is a hole (record.h),
// which no search finds. Before an append, whatever follows the file's last
// record that is no hole (a torn tail, a run of holes) is cut off and the
// cut synced, so that a record is only ever appended right after a record:
// the reads of a hold note where that is (Tail), for no call more. Nothing
// that follows a record's report (output, a line on standard error) leaves
// the process before the record is synced (the program's hooks, alienbase.h;
// and Report).
//
// Programs that write without the lock are guarded against where it costs
// little: the file's end of whole records is looked at just before each
// write (a file found changed is searched again), an append goes through
// append mode, so the kernel puts it after whatever another program
// appended meanwhile, and a rewrite lands only inside the file.
#ifndef ALIENBASE_REGISTER_FILE_H
#define ALIENBASE_REGISTER_FILE_H

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Lib.h"
#include "id_cache.h"
#include "lock_wait.h"
#include "record.h"

// The name of the data file, and the folder it is in.
inline constexpr const char *data_file_name = "starship.dat";
inline constexpr const char *data_folder = ".";

enum class Hold { shared, exclusive };

// How a take opens the file and waits for its lock.
enum class Mode {
    command,   // opened, created when missing; the wait is fair and bounded
    read_only, // never created, opened read-only and only when the name leads
               // to a regular file (a reader that must change nothing);
               // waits as a command does
    look,      // as read_only, but never waits (one try, taken shared), never
               // opens the file again when the name leads elsewhere, and
               // says nothing
};

// What became of a take.
enum class Taken {
    had,     // the register is held for the command
    waiting, // at a terminal, the lock is still busy after a second: the
             // caller says so, and takes again the same way, which goes on
             // waiting with the same deadline (a file found replaced once
             // had is waited for anew, and may answer `waiting` again)
    gave_up, // the lock was not had in time; nothing has been said
    busy,    // a look found the lock held
    failed,  // the file cannot be had: reported (a refused flock once),
             // except for a look
};

// What a search found: the record holding the id, or else the number of
// whole records (where a create appends).
struct Slot {
    bool found = false;
    std::uint64_t index = 0;
};

// What a write did.
enum class Written {
    done,         // the record is in the file (synced by Sync)
    stored,       // an append found the id stored after all (a program that
                  // writes without the lock added it): nothing was written
    gone,         // a rewrite found its record gone (the file was cut short)
    full,         // no record index is left for an append (reported)
    not_writable, // the file could not be opened for writing (reported)
    failed,       // the write failed (reported); the file is as it was
};

// The answer of a look that never waits.
enum class Stored { yes, no, unknown };

class Register {
public:
    // The register is in one of four states (State, below): closed, open,
    // held shared or held exclusive; each operation says in which it may be
    // called and where it leaves the register.

    // A new object: closed, knowing nothing of the file.
    Register() = default;
    // Syncs what was written, and closes.
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    // ---- A command -------------------------------------------------------
    // A command is Take, then the operations on the file below, then
    // EndCommand; nothing nests, and the caller writes no output and reads
    // no input in between.

    // Takes the register for one command, in any state outside a command:
    // opened as `mode` says (when closed), locked with `kind`, and checked to
    // be a regular file and the one the name leads to (when the name leads
    // elsewhere, the file is closed and opened again). Within the share of a
    // hold that covers `kind` (KeepBetweenCommands), the same hold goes on;
    // else a new one begins. The wait for the lock is fair and bounded (see
    // lock_wait.h); at a terminal it pauses after a second (`waiting`, in
    // state open or closed), and the take that follows goes on with it.
    // Where flock fails for another reason than a holder, that is said once
    // (until a lock is had again): a shared take goes on without the lock,
    // an exclusive one fails. `had` leaves the register held; any other
    // answer leaves it open (records not yet synced) or closed.
    Taken Take(Hold kind, Mode mode = Mode::command);
    // Ends the command, after every Take whatever it answered. Among
    // commands already read (KeepBetweenCommands) the hold goes on for a
    // couple of milliseconds; else it is let go (LetGo).
    void EndCommand();

    // Held: the first record holding id, in the hold. False when the file
    // could not be read (reported, the lock let go: the command is over).
    bool Search(int id, Slot *slot);
    // Held exclusive: appends the record at the file's present end of whole
    // records, after cutting off a torn tail or a run of holes there.
    Written Append(const alien &aln);
    // Held exclusive: writes the record at `index` if that record is still
    // in the file.
    Written Rewrite(const alien &aln, std::uint64_t index);
    // Held exclusive: writes the record at `index`, wherever that is (the
    // routine WriteInFile); what the hold knew is dropped.
    Written WriteAt(const alien &aln, std::uint64_t index);
    // Held: hands the file's whole records, from index `first`, a block at a
    // time (the bytes and their count), to visit until it returns false.
    // Nothing at or past byte `last` is read: the end then met is `last`.
    // False when reading failed (reported).
    bool List(const std::function<bool(const unsigned char *, std::size_t)> &visit, std::uint64_t first = 0,
              std::uint64_t last = UINT64_MAX);
    // Held: the file's size in bytes, a trailing piece included, when a read
    // of this command met its end; false when none did.
    bool EndMet(std::uint64_t *bytes) const
    {
        *bytes = size_;
        return end_seen_;
    }
    // Held: the file of the hold, as fstat showed it when it was locked.
    const struct stat &Locked() const { return st_; }
    // Held: the whole records the file held when last seen in the hold.
    std::uint64_t KnownRecords() const { return size_ / record_size; }
    // Held: the index of the first record with id 0 that is no hole, where
    // a listing ends, as the reads of this hold found it; past every index
    // when none was found or the hold read no end of the file.
    std::uint64_t ListingEnd() const { return tail_.hold == hold_ && hold_ != 0 ? tail_.listing_end : no_index; }
    static constexpr std::uint64_t no_index = ~std::uint64_t{0};

    // Whether a record holds id, looked up without waiting (a take of mode
    // look): unknown when the lock is busy, the file missing (it is not
    // created) or unreadable. Says nothing. A command of its own, in any
    // state outside a command: within a hold that goes on it looks there,
    // else its own hold is let go at once.
    Stored IsStored(int id);

    // ---- Between commands ------------------------------------------------

    bool Held() const { return state_ == State::held_shared || state_ == State::held_exclusive; }
    // Outside a command (or between a take that answered `waiting` and the
    // take that goes on): lets go of the lock now (held to open), and closes
    // the file unless records written to it are not synced.
    void LetGo();
    // Where LetGo may be called: puts the records
    // written (and the folder's entry of a file created) on stable storage;
    // a failure is reported as a stored record not synced. An open file
    // kept for the sync alone is closed.
    void Sync();
    // Outside a command: Sync and LetGo, in the order that needs the fewest
    // descriptors and calls: before a wait for input. Leaves it closed.
    void SyncAndLetGo();
    // While on, EndCommand keeps the hold for the commands that follow.
    void KeepBetweenCommands(bool keep) { keep_ = keep; }

    // In any state: "<program>: starship.dat: <text>" on standard error,
    // after the lock is let go (held to open: a report ends the command's
    // work on the file) and the records written before it are synced.
    // Left out within a look.
    void Report(std::string_view text);
    // "... cannot <what>: <reason>".
    void ReportError(const char *what, int error);

private:
    // The register's state: where its descriptor stands, one value. A hold
    // is one stretch of a held state, numbered (hold_); what the reads
    // of a hold found (the id index, the last record found, the file's
    // tail) stands for that hold alone and is dropped with it.
    enum class State {
        closed,         // no descriptor
        open,           // the file is open, its lock not held (records written
                        // and not yet synced keep it open)
        held_shared,    // the lock is held shared (or, where flock refuses
                        // to lock, the file is taken shared without it)
        held_exclusive, // the lock is held exclusive
    };

    // What the reads of one hold found at the file's end: where its last
    // record that is no hole ends (what follows is a torn tail or a run of
    // holes, cut off before an append), and the first record with id 0 that
    // is no hole.
    struct Tail {
        std::uint64_t hold = 0;        // the hold it stands for; 0, none
        std::uint64_t records_end = 0; // in bytes
        std::uint64_t listing_end = no_index;
    };
    // The last record found, in the hold it was found in (0, none).
    struct Found {
        std::uint64_t hold = 0;
        std::uint64_t index = 0;
        int id = 0;
    };
    // How the descriptor was opened.
    enum class Access {
        read_only, // write_error_ says why it is not open for writing
        rewriting, // for reading and writing, writes at an offset
        appending, // for reading and writing, in append mode (O_APPEND)
    };
    // What is written and not yet on stable storage.
    static constexpr unsigned unsynced_records = 1, unsynced_folder = 2;

    void EndOfCommand();
    void DropWhatTheHoldKnew();
    bool Open(bool create);
    int OpenName(int flags);
    int Above(int fd);
    bool CutTail();
    bool OpenToRead();
    void Close();
    void Unlock();
    int Check(int *error);
    Taken Lock(int kind, Mode mode);
    void StartHold();
    bool ScanFor(int id, Slot *slot);
    enum class Indexed { done, not_indexed, read_failed };
    Indexed ReadIntoIndex();
    bool PresentEnd(std::uint64_t *end);
    enum class Looked { unchanged, changed, not_writable, failed };
    Looked LookBeforeWrite(int id, std::uint64_t *end, Slot *again);
    Written Put(const alien &aln, std::uint64_t index, std::uint64_t end);
    bool SetAppending(bool on);
    void SyncRecords();
    void SyncFolder();

    State state_ = State::closed;
    std::uint64_t hold_ = 0;  // the number of the hold in course, 0 while none
    std::uint64_t holds_ = 0; // the holds had so far
    std::chrono::steady_clock::time_point share_ends_{};
    int fd_ = -1;             // open unless closed
    Access access_ = Access::read_only;
    int write_error_ = 0;     // why it could not be opened for writing
    unsigned unsynced_ = 0;   // unsynced_records, unsynced_folder
    struct stat st_ {};       // as fstat showed it when it was locked
    std::uint64_t size_ = 0;  // bytes, as last seen in this hold
    // The command in course: its mode (a look's reports are left out),
    // whether size_ is the end a read of it met, and a wait paused
    // (`waiting`) that its next take goes on with.
    Mode mode_ = Mode::command;
    bool end_seen_ = false;
    std::optional<LockDeadline> wait_;
    bool keep_ = false;        // EndCommand keeps the hold (KeepBetweenCommands)
    bool first_search_ = true; // no search has been made by this object yet
    LockWait lock_;            // what this process knows of the lock between takes
    // What the hold knew.
    IdIndex index_;
    std::uint64_t index_hold_ = 0; // the hold the index stands for
    Found found_;
    Tail tail_;
};

// "<program>: starship.dat: <text>" on standard error.
void ReportLine(std::string_view text);

// A record that the input asked to store was not stored, or not synced, for
// a reason of the system (said on standard error): the file could not be
// opened for writing, the lock was not had in time, a read, a write or a
// sync failed, the register is full. The shell's exit status is then 1.
// StoreFailures counts them since the program started.
void NoteStoreFailed();
std::uint64_t StoreFailures();

#endif
