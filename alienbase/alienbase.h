// alienbase: a register of aliens kept in "starship.dat", a file of 32-byte
// records in the working directory, listed, created and updated by typed
// command words.
#ifndef ALIENBASE_ALIENBASE_H
#define ALIENBASE_ALIENBASE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Lib.h"

// ---- The record ----------------------------------------------------------
// record.cpp: the record's bytes, the listing and the printing.

// The size of one record in the file.
inline constexpr std::size_t record_size = 32;

// Lists every record of the file in file order, up to the first with id 0;
// at a terminal, a listing of no record says that the register is empty.
void PrintAllAlienData();
// Reads the file's whole records into a new heap array followed by an end
// mark whose id is 0, and stores its pointer through aln_arr; the caller
// frees it with free().
void GetAllDataFromFile(alien **aln_arr);
// Prints the records of a listing array, up to the end mark.
void PrintArrayAliens(const alien *arr_alien);
// Prints one record: "ID : %d\nName : %s\nStar Name : %s\nAlien age : %d\n\n".
// For a listing read at a terminal, control characters in the name and star
// name show as '?', as in the notices (console::Quoted).
void PrintAlien(const alien *aln);
// Whether listings are read at a terminal (standard output is one): off until
// set, so a listing keeps its bytes.
void SetListingAtTerminal(bool at_terminal);
// Closes the file; 0 on success.
int CloseFile(std::FILE *fp);
// Opens file_name with mode "a+b", stores the handle through fp and returns it.
void *OpenFileForAppend(std::FILE **fp, const char *file_name);
// Nothing: the listing ends by calling it.
void OutputErrorOpenReadFile();

// The record_size bytes of the file's record for aln: integers
// little-endian, each text field up to its NUL (kept within the field) and
// zeros after it, a zero padding byte.
void EncodeAlien(const alien *aln, unsigned char record[record_size]);
alien DecodeAlien(const unsigned char record[record_size]);
// The int stored little-endian at `at`, as the record's id and age are.
// Inline, and a single load where the machine is little-endian: a search
// reads every record's id.
inline int LittleEndianInt(const unsigned char *at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<int>(bits);
}

// ---- The record file ----------------------------------------------------
// register_file.cpp: opening, locking, reading, writing and syncing
// "starship.dat", a file of records in the working directory.
//
// Each command reaches the file through one descriptor: opened once, locked
// (flock: shared for a listing, exclusive for a write), then checked to be
// the file the name still leads to (else closed and opened again), searched
// and written through, and let go when the command ends. Only a regular file
// is a register. A command that cannot open, lock, read or write the file
// says so in one line on standard error and changes nothing; a failed
// append is cut back, so the file keeps whole records.
//
// The shell lets commands already read share one hold of the lock (see
// KeepDataFileBetweenCommands); the ids read during a hold are kept for its
// other searches (id_cache.h).

// The name of the data file, and the folder it is in.
inline constexpr const char *data_file_name = "starship.dat";
inline constexpr const char *data_folder = ".";

// 1 when a record with aln's id is in the file. *failed, when given, is set
// to whether the file could be read.
unsigned short ValueExistsInFile(const alien *aln, bool *failed = nullptr);
// The index of the first record with aln's id; without one, the index of the
// last record (4294967295 for an empty file). *failed as above; *found, when
// given, is set to whether the id was there.
unsigned int GetLocationValueInFile(const alien *aln, bool *failed = nullptr, bool *found = nullptr);
// Writes the record at record index location, appending when location is the
// record count. The record is on stable storage once SyncWrittenRecords has
// run.
void WriteInFile(const alien *aln, unsigned int location);
// Syncs every record written since the last call (and the directory, when
// this process created the file). A failed sync is reported as a failed
// write. At a terminal it runs before every flush of standard output.
void SyncWrittenRecords();
// Syncs, then closes the file and so lets go of its lock: before the
// program waits for input, and before it ends.
void LetGoOfDataFile();
// While on, a command leaves the file open and locked for the next one, for
// at most a couple of milliseconds in all before it stands aside for other
// processes; LetGoOfDataFile ends the hold. The shell turns it on; off, each
// command lets go of the file before it returns.
void KeepDataFileBetweenCommands(bool keep);
// How long commands may share one hold: 2 milliseconds unless set otherwise
// (a test that counts reads sets a long one, so a slow machine reads alike).
void SetHoldShare(int milliseconds);

// Where a create or an update of an id goes, found in one pass over the file.
struct RecordSlot {
    bool ok = false;       // the file could be opened and read
    bool found = false;    // a record holds the id
    bool full = false;     // index is past what a record index can hold
    unsigned int index = 0; // the record holding the id, else the slot after the last
    bool writable = false; // the file could be opened for writing
    int write_error = 0;   // why not
};
RecordSlot FindRecordSlot(int id);
// The number of records a record index can reach: 2^32. Tests set a smaller
// one to show that the limit refuses a write instead of wrapping.
inline constexpr std::uint64_t record_index_limit = std::uint64_t{1} << 32;
void SetIndexLimit(std::uint64_t records);
// The lines of a create or update that stores nothing because of the file.
void ReportRegisterFull();
void ReportNotWritable(int error);
// The line of an update whose record went away (another process) while its
// answers were asked.
void ReportNoLongerStored(int id);

// The data file taken for a command from construction until destruction:
// open, locked (exclusive or shared) and checked. Objects may nest; the
// outermost one decides. At a terminal, a wait of more than a second is
// announced once, and a lock not had in time is said in plain words, ending
// with given_up (what the command did not do).
class DataFileLock {
public:
    explicit DataFileLock(bool exclusive, const char *given_up = "nothing was written");
    ~DataFileLock();
    DataFileLock(const DataFileLock &) = delete;
    DataFileLock &operator=(const DataFileLock &) = delete;
    // True when the file could not be taken: it could not be opened or is
    // no register, or another process kept it for longer than the wait
    // allows. The line has been written; the caller leaves the file alone.
    // (A file system without locks is used unlocked.)
    bool Busy() const { return busy_; }

private:
    bool busy_ = false;
};

// How long a lock is waited for before the operation gives up, 10 seconds
// unless set otherwise.
void SetLockWait(int milliseconds);

// ---- The command shell --------------------------------------------------

// The command loop: prompts for a command word until one selects "exit" or
// input ends. Returns the exit status, 0.
int RunShell();
// GetInputIdAlien, then GetInputUpdateAlien.
void GetInputAlien(alien *aln);
// GetInputNameAlien, GetInputStarNameAlien, GetInputAgeAlien.
void GetInputUpdateAlien(alien *aln);
// "Enter ID: " until a decimal int is given.
void GetInputIdAlien(alien *aln);
// "Enter name: ", one word; its first 7 characters are kept.
void GetInputNameAlien(alien *aln);
// "Enter star name: ", one word; its first 14 characters are kept.
void GetInputStarNameAlien(alien *aln);
// "Enter age: " until a decimal int is given.
void GetInputAgeAlien(alien *aln);
// Appends the record unless its id is 0 or already in the file.
void CreateData(alien *aln);
// When aln's id is in the file, asks for the other fields and rewrites that
// record in place.
void UpdateData(alien *aln);

// ---- The check ------------------------------------------------------------
// check.cpp: alienbase --check.

// Reads the data file, without creating, changing or holding it for longer
// than one block of records at a time, and reports on standard output what
// it holds: its whole records, a torn tail, the first record with id 0, ids
// stored more than once and text fields without their zero. The exit
// status: 0 for a healthy register, 1 when something was found, 2 when the
// file cannot be read (the line is on standard error).
int CheckRegister();
// How many ids one read of the file sorts: 2^23 (64 MiB of pairs) unless
// set otherwise; a larger register is read once for each part of its ids.
// Tests set a small one to show that the parts together find what one does.
inline constexpr std::uint64_t check_pairs_per_pass = std::uint64_t{1} << 23;
void SetCheckPairsPerPass(std::uint64_t pairs);

#endif
