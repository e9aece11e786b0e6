// alienbase: a register of aliens kept in "starship.dat", a file of 32-byte
// records in the working directory, listed, created and updated by typed
// command words.
#ifndef ALIENBASE_ALIENBASE_H
#define ALIENBASE_ALIENBASE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Lib.h"

// ---- The record ----------------------------------------------------------
// record.cpp: the record's bytes, the listing and the printing.

// The size of one record in the file.
inline constexpr std::size_t record_size = 32;

// A record whose bytes are all zero is a hole, never a record: a crash
// leaves one where the file's size grew before the record's bytes landed
// (a create never writes id 0). Listings pass over holes, searches never
// find one; a record with id 0 and any other byte set ends a listing.
bool IsHole(const unsigned char *record);

// Lists every record of the file in file order, passing over holes, up to
// the first with id 0 that is no hole; at a terminal, a listing of no record
// says that the register is empty. The print command (shell.cpp).
void PrintAllAlienData();
// Reads the whole records of the register taken for the command (passing
// over holes, up to the first other record with id 0) into a new heap array
// followed by an end mark whose id is 0, and stores its pointer through
// aln_arr, or nullptr when they could not be read (reported); the caller
// frees it with free().
void GetAllDataFromFile(alien **aln_arr);
// Prints the records of a listing array, up to the end mark.
void PrintArrayAliens(const alien *arr_alien);
// Prints one record: "ID : %d\nName : %s\nStar Name : %s\nAlien age : %d\n\n".
// For a listing read at a terminal, control characters in the name and star
// name show as '?', as in the notices (console::Shown).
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
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, at, sizeof bits);
    } else {
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<int>(bits);
}

// ---- The record file ----------------------------------------------------
// "starship.dat", a file of records in the working directory, owned by the
// register (register_file.h); these routines reach it one call a command.

// The name of the data file, and the folder it is in.
inline constexpr const char *data_file_name = "starship.dat";
inline constexpr const char *data_folder = ".";

// 1 when a record with aln's id is in the file. *failed, when given, is set
// to whether the file could not be read.
unsigned short ValueExistsInFile(const alien *aln, bool *failed = nullptr);
// The index of the first record with aln's id; without one, the index of the
// last record (4294967295 for an empty file). *failed as above; *found, when
// given, is set to whether the id was there.
unsigned int GetLocationValueInFile(const alien *aln, bool *failed = nullptr, bool *found = nullptr);
// Writes the record at record index location, appending when location is the
// record count, and syncs it.
void WriteInFile(const alien *aln, unsigned int location);

// ---- The command shell --------------------------------------------------

// The command loop: prompts for a command word until one selects "exit" or
// input ends. Returns the exit status: 1 when a create or update was not
// stored, or not synced, for a reason of the system (NoteStoreFailed), else
// 0; a command refused for the input's own reasons does not count.
int RunShell();
// GetInputIdAlien, then GetInputUpdateAlien.
void GetInputAlien(alien *aln);
// GetInputNameAlien, GetInputStarNameAlien, GetInputAgeAlien.
void GetInputUpdateAlien(alien *aln);
// "Enter ID: " until a decimal int is given.
void GetInputIdAlien(alien *aln);
// "Enter name: ", one word; its first 7 bytes are kept.
void GetInputNameAlien(alien *aln);
// "Enter star name: ", one word; its first 14 bytes are kept.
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
// it holds: its whole records, a torn tail, holes (records of 32 zero
// bytes), the first other record with id 0, ids stored more than once and
// text fields without their zero. The exit status: 0 for a healthy
// register, 1 when something was found, 2 when the file cannot be read or
// the report cannot be written (the line is on standard error).
int CheckRegister();

#endif
