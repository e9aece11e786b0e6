// The register: "starship.dat", a file of 32-byte records in the working
// directory, owned by one object that every command goes through.
//
// A command takes the register once (Take), does its work through the
// operations below, and ends (EndCommand); nothing nests. Between Take and
// EndCommand the register holds the file's lock (flock: shared for a
// listing, exclusive for a write) and nothing else runs: the caller writes
// no output and reads no input until the command has ended. Every line
// about the file is the register's (Report), written after the lock is let
// go.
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
// the process before the record is synced (the program's hooks below, and
// Report).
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
    look,      // as read_only, but never waits (one try) and says nothing
};

// What became of a take.
enum class Taken {
    had,     // the register is held for the command
    waiting, // at a terminal, the lock is still busy after a second: the
             // caller says so (SayWaiting), and takes again the same way,
             // which goes on waiting with the same deadline
    gave_up, // the lock was not had in time; nothing has been said (SayGaveUp)
    busy,    // a look found the lock held
    failed,  // the file cannot be had: reported, except for a look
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
    Register() = default;
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    // Takes the register for one command: opened as `mode` says, locked
    // with `kind`, and checked to be a regular file and the one the name
    // leads to. The wait for the lock is fair and bounded (see lock_wait.h);
    // at a terminal it pauses after a second (`waiting`). Where flock fails
    // for another reason than a holder, that is said once (until a lock is
    // had again): a shared take goes on without the lock, an exclusive one
    // fails. Whatever the answer, the command ends with EndCommand.
    Taken Take(Hold kind, Mode mode = Mode::command);
    // Ends the command. Among commands already read (KeepBetweenCommands)
    // the hold goes on for a couple of milliseconds; else it is let go.
    void EndCommand();

    // The first record holding id, in the hold. False when the file could
    // not be read (reported, and the command is over).
    bool Search(int id, Slot *slot);
    // Appends the record at the file's present end of whole records.
    Written Append(const alien &aln);
    // Writes the record at `index` if that record is still in the file.
    Written Rewrite(const alien &aln, std::uint64_t index);
    // Writes the record at `index`, wherever that is (the routine WriteInFile).
    Written WriteAt(const alien &aln, std::uint64_t index);
    // Hands the file's whole records, from index `first`, a block at a time
    // (the bytes and their count), to visit until it returns false. Nothing
    // at or past byte `last` is read: the end then met is `last`. False when
    // reading failed (reported).
    bool List(const std::function<bool(const unsigned char *, std::size_t)> &visit, std::uint64_t first = 0,
              std::uint64_t last = UINT64_MAX);
    // The file's size in bytes, a trailing piece included, when a read of
    // this command met its end; false when none did.
    bool EndMet(std::uint64_t *bytes) const
    {
        *bytes = size_;
        return end_seen_;
    }
    // The file of the hold, as fstat showed it when it was locked.
    const struct stat &Locked() const { return st_; }
    // Whether a record holds id, looked up without waiting: unknown when the
    // lock is busy, the file missing (it is not created) or unreadable. Says
    // nothing. A command of its own.
    Stored IsStored(int id);
    // Whether the lock is held now.
    bool Held() const { return locked_ != 0; }
    // The whole records the file held when last seen in the hold.
    std::uint64_t KnownRecords() const { return size_ / 32; }
    // The index of the first record with id 0 that is no hole, where a
    // listing ends, as the reads of this hold found it; past every index
    // when none was found or the hold read no end of the file.
    std::uint64_t ListingEnd() const { return tail_.hold == hold_ && hold_ != 0 ? tail_.listing_end : no_index; }
    static constexpr std::uint64_t no_index = ~std::uint64_t{0};
    // Whether the file could be opened for writing, and why not.
    bool Writable() const { return writable_; }
    int WriteError() const { return write_error_; }

    // Lets go of the lock now; the file stays open only while records
    // written to it are not synced. Outside a command.
    void LetGo();
    // Puts the records written (and the folder's entry of a file created)
    // on stable storage; a failure is reported as a stored record not synced.
    void Sync();
    // Sync and LetGo, in the order that needs the fewest descriptors and
    // calls: before a wait for input.
    void SyncAndLetGo();
    // Back to what a new object knows: synced, closed, its index and the
    // memory of its first lock and search gone (for harnesses that run the
    // shell again in one process).
    void Forget();
    // While on, EndCommand keeps the hold for the commands that follow.
    void KeepBetweenCommands(bool keep) { keep_ = keep; }

    // "<program>: starship.dat: <text>" on standard error, after the lock
    // is let go and the records written before it are synced.
    void Report(std::string_view text);
    // "... cannot <what>: <reason>".
    void ReportError(const char *what, int error);

private:
    // What the reads of one hold found at the file's end: where its last
    // record that is no hole ends (what follows is a torn tail or a run of
    // holes, cut off before an append), and the first record with id 0 that
    // is no hole.
    struct Tail {
        std::uint64_t hold = 0;        // the hold it stands for; 0, none
        std::uint64_t records_end = 0; // in bytes
        std::uint64_t listing_end = no_index;
    };

    void EndOfCommand();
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
    bool ReadFrom(std::uint64_t first, const std::function<bool(const unsigned char *, std::size_t)> &visit,
                  std::uint64_t last = UINT64_MAX);
    bool PresentEnd(std::uint64_t *end);
    enum class Looked { unchanged, changed, not_writable, failed };
    Looked LookBeforeWrite(int id, std::uint64_t *end, Slot *again);
    Written Put(const alien &aln, std::uint64_t index, std::uint64_t end);
    bool SetAppending(bool on);
    void SyncRecords();
    void SyncFolder();

    int fd_ = -1;
    int locked_ = 0;         // LOCK_SH or LOCK_EX once had, else 0
    bool writable_ = false;
    int write_error_ = 0;    // why it could not be opened for writing
    struct stat st_ {};      // as fstat showed it when it was locked
    std::uint64_t size_ = 0; // bytes, as last seen in this hold
    bool end_seen_ = false;  // size_ is the end a read just met, in this command
    bool appending_ = false; // the descriptor is in append mode (O_APPEND)
    std::uint64_t hold_ = 0; // the number of the hold of the lock, 0 while none
    std::uint64_t holds_ = 0;
    std::chrono::steady_clock::time_point share_ends_{};
    bool keep_ = false;
    Mode mode_ = Mode::command; // of the command in course; a look's reports are left out
    std::optional<LockDeadline> wait_; // a wait paused (`waiting`) that the next take goes on with
    bool first_search_ = true;  // no search has been made by this object yet
    bool unsynced_ = false;     // records written and not yet synced
    bool folder_unsynced_ = false; // the file was created and its entry not synced
    Tail tail_;
    LockWait lock_;             // what this process knows of the lock between takes
    IdIndex index_;
    std::uint64_t index_hold_ = 0; // the hold the index stands for
    // The last record found, in the hold it was found in.
    int found_id_ = 0;
    std::uint64_t found_index_ = 0, found_hold_ = 0;
};

// The program's register.
Register &TheRegister();
// The program's hooks: before a wait for input the register is synced and
// let go; before any output is written out it is synced, so that nothing
// that follows a record's report leaves the process before the record is on
// stable storage, and let go where the output can wait on someone.
void LetGoBeforeWait();
void LetGoBeforeOutput();

// "<program>: starship.dat: <text>" on standard error.
void ReportLine(std::string_view text);

// What a command says of a take that did not have the lock at once, through
// the console, outside any operation of the register: at a terminal, that it
// waits; and that it gave up, ending with what was not done (at a terminal
// that line alone, else after the register's "cannot lock" line).
void SayWaiting();
void SayGaveUp(Register &reg, const char *not_done);

// A record that the input asked to store was not stored, or not synced, for
// a reason of the system (said on standard error): the file could not be
// opened for writing, the lock was not had in time, a read, a write or a
// sync failed, the register is full. The shell's exit status is then 1.
// StoreFailures counts them since the program started.
void NoteStoreFailed();
std::uint64_t StoreFailures();

#endif
