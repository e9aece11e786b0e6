// What the record side (record.cpp) needs of the file side
// (register_file.cpp): the records of the file taken by a DataFileLock, and
// the one reporter of every line about the file.
#ifndef ALIENBASE_REGISTER_FILE_H
#define ALIENBASE_REGISTER_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// The whole records of the file taken, as it stood when it was taken.
std::uint64_t HeldRecords();
// Hands the records of the file taken from index first on, a block of
// whole records at a time (their bytes and their count), to visit until it
// returns false. False when reading failed (reported).
bool ReadHeldRecords(std::uint64_t first, const std::function<bool(const unsigned char *, std::size_t)> &visit);

// "<program>: starship.dat: <text>" on standard error.
void ReportLine(std::string_view text);
// "<program>: starship.dat: cannot <what>: <reason for error>".
void ReportFileError(const char *what, int error);

#endif
