// The record: the 32 bytes the data file holds for one alien. The format
// alone: nothing here knows of the file, the register or the console.
#ifndef ALIENBASE_RECORD_H
#define ALIENBASE_RECORD_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Lib.h"

// The size of one record in the file, and where its fields are: integers
// little-endian, each text field up to its NUL (kept within the field) and
// zeros after it, a zero padding byte before the age.
inline constexpr std::size_t record_size = 32;
inline constexpr std::size_t id_at = 0;
inline constexpr std::size_t name_at = 4;
inline constexpr std::size_t star_name_at = 12;
inline constexpr std::size_t age_at = 28;

// The record_size bytes of the file's record for aln, and back. A text field
// given without its NUL keeps all but its last byte, and a zero.
void EncodeAlien(const alien *aln, unsigned char record[record_size]);
alien DecodeAlien(const unsigned char record[record_size]);

// A record whose bytes are all zero is a hole, never a record: a crash
// leaves one where the file's size grew before the record's bytes landed
// (a create never writes id 0). Listings pass over holes, searches never
// find one; a record with id 0 and any other byte set ends a listing.
bool IsHole(const unsigned char *record);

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

#endif
