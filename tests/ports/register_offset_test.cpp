// Record indexes whose byte offset passes 2^31 and 2^32: the offset is index
// times 32 in 64 bits on every target, 32-bit ones included. Each file is
// sparse, so only its last block takes room on disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "alien_records.h"
#include "alienbase.h"
#include "run_program.h"

namespace {

TEST(RecordOffset, FarIndexesLandAtIndexTimes32)
{
    const std::string record("\x04\x03\x02\x01"
                             "Zog\0\0\0\0\0"
                             "Vega\0\0\0\0\0\0\0\0\0\0\0"
                             "\0"
                             "\x2c\x01\x00\x00",
                             32);
    const alien a = Alien(0x01020304, "Zog", "Vega", 300);
    for (const unsigned int location : {0x04000000u, 0x08000000u, 0x08000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("location " + std::to_string(location));
        testing_support::TempDir dir;
        {
            const testing_support::InDirectory in_dir(dir.path());
            WriteInFile(&a, location);
        }

        const std::int64_t offset = std::int64_t{location} * 32;
        const int fd = ::open(dir.file(data_file_name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(static_cast<std::int64_t>(st.st_size), offset + 32);
        char got[32] = {};
        EXPECT_EQ(::pread(fd, got, sizeof got, static_cast<off_t>(offset)), 32);
        EXPECT_EQ(std::string(got, sizeof got), record);
        ::close(fd);
    }
}

} // namespace
