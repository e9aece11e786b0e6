// The record's bytes (see record.h).
#include "record.h"

#include <cstdint>
#include <cstring>

namespace {

void PutLittleEndian(unsigned char *at, int value)
{
    // Unsigned, so that the shifts are well defined for a negative value too: -2 becomes
    // 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The characters of a text field up to its NUL, at most `size`.
std::size_t FieldLength(const char *field, std::size_t size)
{
    // The search stops at `size`, so a field without a NUL is never read past its end.
    const void *nul = std::memchr(field, '\0', size);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nul) - field) : size;
}

} // namespace

void EncodeAlien(const alien *aln, unsigned char record[record_size])
{
    // Must come first: the copies below write neither a NUL nor the padding byte.
    std::memset(record, 0, record_size);
    PutLittleEndian(record + id_at, aln->id);
    std::memcpy(record + name_at, aln->name, FieldLength(aln->name, sizeof aln->name - 1));
    std::memcpy(record + star_name_at, aln->star_name, FieldLength(aln->star_name, sizeof aln->star_name - 1));
    PutLittleEndian(record + age_at, aln->age);
}

alien DecodeAlien(const unsigned char record[record_size])
{
    alien aln;
    aln.id = LittleEndianInt(record + id_at);
    // Copied whole, so a field stored without a NUL comes back without one.
    std::memcpy(aln.name, record + name_at, sizeof aln.name);
    std::memcpy(aln.star_name, record + star_name_at, sizeof aln.star_name);
    aln.age = LittleEndianInt(record + age_at);
    return aln;
}

bool IsHole(const unsigned char *record)
{
    // Padding counts too: a nonzero byte 27 alone makes it no hole.
    static constexpr unsigned char zeros[record_size] = {};
    return std::memcmp(record, zeros, record_size) == 0;
}
