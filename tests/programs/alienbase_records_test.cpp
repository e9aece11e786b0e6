// The record file's operations, called in-process in a fresh working
// directory each.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "register_file.h"
#include "run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Checks how records are encoded, searched, written and listed by comparing exact bytes and exact
// text. The file tests share this fixture: they plant a register as raw bytes through SetData, run
// the operation under test, then read the file back through data() or look at printed_, where
// console output is collected. The layout tests need no file and compare encoded bytes directly.
// Error lines go to stderr, captured apart from printed_. The index limit and the interactive flag
// outlive the fixture object, so a test that changes them puts them back itself.
class RecordFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        console::UseOutput(&printed_);
        console::SetProgramName("alienbase"); // the lines about the file name it
    }
    // The console was given a pointer to printed_, so it has to let go before the fixture and its
    // string are destroyed.
    void TearDown() override { console::UseOutput(nullptr); }
    std::string data() const { return ReadFile(dir_.file(data_file_name)); }
    void SetData(const std::string &bytes) const { WriteFile(dir_.file(data_file_name), bytes); }

    // dir_ must stay declared before in_dir_, whose initializer calls dir_.path(). Members are
    // destroyed in reverse order, so in_dir_ ends while dir_ still exists.
    TempDir dir_;
    testing_support::InDirectory in_dir_{dir_.path()};
    std::string printed_;
};

TEST(RecordLayout, EncodesLittleEndianWithZeroedSpareBytes)
{
    alien a = Alien(7, "Zog", "Vega", 300);
    // Leftovers behind the NULs must not reach the file.
    std::memcpy(a.name + 4, "JUNK", 4);
    // "Vega" and its NUL take bytes 0 to 4, so these nine letters fill bytes 5 to 13 of the
    // 15-byte field.
    std::memcpy(a.star_name + 5, "JUNKJUNKJ", 9);
    // The length is passed because the text has NULs inside, where a plain C string would end. The
    // fields take 4 + 8 + 15 + 1 + 4 = 32 bytes; 300 is 0x12c, so its low byte 2c comes first.
    const std::string expected("\x07\x00\x00\x00"
                               "Zog\0\0\0\0\0"
                               "Vega\0\0\0\0\0\0\0\0\0\0\0"
                               "\0"
                               "\x2c\x01\x00\x00",
                               32);
    EXPECT_EQ(Record(a), expected);

    const alien negative = Alien(-2, "", "", -1);
    EXPECT_EQ(Record(negative).substr(0, 4), std::string("\xfe\xff\xff\xff", 4));
    // The age starts at offset 28, after 4 bytes of id, 8 of name, 15 of star name and 1 of
    // padding.
    EXPECT_EQ(Record(negative).substr(28, 4), std::string("\xff\xff\xff\xff", 4));
}

// Text fields that fill their whole arrays, with no NUL in them: each keeps
// what fits before its field's last byte, which stays a zero, so that the
// name never runs into the star name nor the star name into the padding.
TEST(RecordLayout, AFieldGivenWithoutItsNulIsStoredCutAndTerminated)
{
    alien a{};
    a.id = 1;
    std::memcpy(a.name, "ABCDEFGH", sizeof a.name);
    std::memcpy(a.star_name, "abcdefghijklmno", sizeof a.star_name);
    a.age = 2;
    const std::string expected("\x01\x00\x00\x00"
                               "ABCDEFG\0"
                               "abcdefghijklmn\0"
                               "\0"
                               "\x02\x00\x00\x00",
                               32);
    EXPECT_EQ(Record(a), expected);
}

TEST(RecordLayout, DecodeGivesBackWhatEncodeWrote)
{
    // These are the longest names that leave room for a NUL: 7 characters in 8 bytes and 14 in 15.
    const alien a = Alien(-123456, "Abcdefg", "Abcdefghijklmn", 2147483647);
    unsigned char bytes[32];
    EncodeAlien(&a, bytes);
    const alien back = DecodeAlien(bytes);
    EXPECT_EQ(back.id, a.id);
    EXPECT_STREQ(back.name, a.name);
    EXPECT_STREQ(back.star_name, a.star_name);
    EXPECT_EQ(back.age, a.age);
}

TEST_F(RecordFile, ListingAMissingFileCreatesItEmptyAndPrintsNothing)
{
    PrintAllAlienData();
    EXPECT_EQ(printed_, "");
    EXPECT_TRUE(testing_support::FileExists(dir_.file(data_file_name)));
    EXPECT_EQ(data(), "");
}

TEST_F(RecordFile, SearchesOnAnEmptyFile)
{
    const alien a = Alien(5, "Zog", "Vega", 300);
    // Starts true so that the search has to clear it: an id that is not found is no failure.
    bool failed = true;
    EXPECT_EQ(ValueExistsInFile(&a, &failed), 0);
    EXPECT_FALSE(failed);
    // For an absent id the result is the last record's index, the count less one. With no records,
    // 0 - 1 wraps to 4294967295 in 32 unsigned bits.
    EXPECT_EQ(GetLocationValueInFile(&a, &failed), 4294967295u);
    EXPECT_FALSE(failed);
}

TEST_F(RecordFile, PositionSearch)
{
    SetData(Record(Alien(1, "A", "S", 1)) + Record(Alien(2, "B", "S", 2)) + Record(Alien(3, "C", "S", 3)));
    const alien absent = Alien(9, "", "", 0);
    const alien second = Alien(2, "", "", 0);
    // The absent id 9 gives 2, the same index that id 3 has, so the position alone cannot tell
    // whether a record was found; ValueExistsInFile settles that.
    EXPECT_EQ(GetLocationValueInFile(&absent), 2u);
    EXPECT_EQ(GetLocationValueInFile(&second), 1u);
    EXPECT_EQ(ValueExistsInFile(&absent), 0);
    EXPECT_EQ(ValueExistsInFile(&second), 1);
}

TEST_F(RecordFile, WritingAppendsAndOverwritesInPlace)
{
    const alien first = Alien(5, "Zog", "Vega", 300);
    const alien second = Alien(6, "Mog", "Rigel", 12);
    WriteInFile(&first, 0);
    EXPECT_EQ(data(), Record(first));
    // An index equal to the number of records, here 1, appends; a smaller one, such as the 0
    // below, replaces that record's 32 bytes and leaves its neighbours alone.
    WriteInFile(&second, 1);
    EXPECT_EQ(data(), Record(first) + Record(second));

    const alien updated = Alien(5, "Zug", "Deneb", 301);
    WriteInFile(&updated, 0);
    EXPECT_EQ(data(), Record(updated) + Record(second));
}

TEST_F(RecordFile, ATrailingPartialRecordIsNeverRead)
{
    // The partial piece holds the id searched for in its first four bytes.
    SetData(Record(Alien(1, "A", "S", 1)) + Record(Alien(2, "B", "S", 2)) + std::string("\x09\0\0\0xx", 6));
    const alien nine = Alien(9, "", "", 0);
    EXPECT_EQ(ValueExistsInFile(&nine), 0);
    EXPECT_EQ(GetLocationValueInFile(&nine), 1u);

    // The listing reads the register its command took.
    alien *array = nullptr;
    ASSERT_EQ(TheRegister().Take(Hold::shared), Taken::had);
    GetAllDataFromFile(&array);
    TheRegister().EndCommand();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0].id, 1);
    EXPECT_EQ(array[1].id, 2);
    EXPECT_EQ(array[2].id, 0);
    std::free(array);
}

TEST_F(RecordFile, AnIdZeroRecordEndsTheListingButIsStillFound)
{
    SetData(Record(Alien(1, "Zog", "Vega", 300)) + Record(Alien(0, "Nil", "Void", 0)) +
            Record(Alien(3, "Mog", "Rigel", 12)));
    // The listing stops before id 3, while the searches below go on past the id 0 and find it at
    // index 2.
    PrintAllAlienData();
    EXPECT_EQ(printed_, "ID : 1\nName : Zog\nStar Name : Vega\nAlien age : 300\n\n");
    const alien third = Alien(3, "", "", 0);
    EXPECT_EQ(ValueExistsInFile(&third), 1);
    EXPECT_EQ(GetLocationValueInFile(&third), 2u);
}

// A record of 32 zero bytes is a hole a crash left (the file grew before
// the record's bytes landed), never a record: a listing passes over holes
// and goes on, a search never finds one, and a record with id 0 and any
// other byte set still ends the listing. A create into a file ending in
// holes cuts them off first, so its record is listed.
TEST_F(RecordFile, HolesArePassedOverAndNeverFound)
{
    const std::string hole(32, '\0');
    const std::string one = Record(1, "Zog", "Vega", 300), two = Record(2, "Mog", "Rigel", 12);
    const std::string ten = Record(10, "Tog", "Sirius", 1), twelve = Record(12, "Lug", "Deneb", 8);
    const std::string nil = Record(0, "Nil", "Void", 0);
    const std::string zog = Listed(1, "Zog", "Vega", 300), mog = Listed(2, "Mog", "Rigel", 12);
    const std::string tog = Listed(10, "Tog", "Sirius", 1), lug = Listed(12, "Lug", "Deneb", 8);
    const struct {
        const char *what;
        std::string data;
        std::string listed;
        int searched;       // the id looked for
        unsigned location;  // what GetLocationValueInFile gives for it
        bool found;
    } cases[] = {
        {"holes inside", one + two + ten + hole + twelve, zog + mog + tog + lug, 12, 4, true},
        {"holes first", hole + hole + one, zog, 1, 2, true},
        {"holes at the end", one + two + hole, zog + mog, 0, 2, false},
        {"only holes", hole + hole, "", 0, 1, false},
        {"a hole, then id 0 with a name", one + hole + nil + twelve, zog, 0, 2, true},
        {"id 0 with a name, then a hole", nil + hole + one, "", 1, 2, true},
    };
    for (const auto &c : cases) {
        SetData(c.data);
        printed_.clear();
        PrintAllAlienData();
        EXPECT_EQ(printed_, c.listed) << c.what;
        const alien searched = Alien(c.searched, "", "", 0);
        bool found = false;
        EXPECT_EQ(GetLocationValueInFile(&searched, nullptr, &found), c.location) << c.what;
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(ValueExistsInFile(&searched), c.found ? 1 : 0) << c.what;
    }

    // The file of the report: records 1 and 2, then a hole. The create cuts
    // the hole off and is listed after them.
    SetData(one + two + hole);
    alien eight = Alien(8, "Ho", "Mira", 5);
    testing::internal::CaptureStderr();
    CreateData(&eight);
    TheRegister().Sync();
    printed_.clear();
    PrintAllAlienData();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(printed_, zog + mog + Listed(8, "Ho", "Mira", 5));
    EXPECT_EQ(data(), one + two + Record(eight));
}

// A create appends after the last record that is no hole: a torn tail and
// a run of holes at the end are cut off first; holes inside stay, passed
// over. With id 0 and a name in front, the record is stored where no
// listing reaches it, which at a terminal is said.
TEST_F(RecordFile, ACreateIsAppendedAfterTheLastRecord)
{
    const std::string hole(32, '\0');
    const std::string one = Record(1, "Zog", "Vega", 300), two = Record(2, "Mog", "Rigel", 12);
    const std::string nil = Record(0, "Nil", "Void", 0);
    const std::string nine = Record(9, "Tog", "Sirius", 1);
    const std::string unlisted = "alienbase: ID 9 is stored behind a record with ID 0, where print stops; it will "
                                 "not be listed\n";
    const struct {
        const char *what;
        std::string before;
        bool interactive;
        std::string after;
        std::string errors;
    } cases[] = {
        {"a torn tail", one + two + Record(3, "Cy", "Ab", 4).substr(0, 7), false, one + two + nine, ""},
        {"holes and a torn tail", one + hole + hole + std::string(5, '\x01'), false, one + nine, ""},
        {"a hole inside", one + hole + two, false, one + hole + two + nine, ""},
        {"id 0 with a name, piped", one + nil + two, false, one + nil + two + nine, ""},
        {"id 0 with a name, at a terminal", one + nil + two, true, one + nil + two + nine, unlisted},
        {"id 0 with a name, then holes, at a terminal", nil + hole, true, nil + nine, unlisted},
        {"holes in front, at a terminal", hole + one, true, hole + one + nine, ""},
    };
    for (const auto &c : cases) {
        SetData(c.before);
        console::SetInteractive(c.interactive);
        alien a = Alien(9, "Tog", "Sirius", 1);
        testing::internal::CaptureStderr();
        CreateData(&a);
        TheRegister().Sync();
        console::SetInteractive(false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.what;
        EXPECT_EQ(data(), c.after) << c.what;
    }
}

TEST_F(RecordFile, ListingManyRecordsKeepsFileOrder)
{
    // More records than one read block holds.
    std::string bytes;
    std::string expected;
    for (int id = 1; id <= 5000; ++id) {
        bytes += Record(Alien(id, "N", "S", id * 2));
        expected += "ID : " + std::to_string(id) + "\nName : N\nStar Name : S\nAlien age : " +
                    std::to_string(id * 2) + "\n\n";
    }
    SetData(bytes);
    PrintAllAlienData();
    EXPECT_EQ(printed_, expected);
    const alien last = Alien(5000, "", "", 0);
    EXPECT_EQ(GetLocationValueInFile(&last), 4999u);
}

TEST_F(RecordFile, PrintingAFieldWithoutTerminatorStaysWithinTheField)
{
    std::string raw = Record(Alien(7, "", "", 300));
    raw.replace(4, 8, "ABCDEFGH");         // name fills its field, no NUL
    raw.replace(12, 15, "123456789012345"); // so does the star name
    // With no NUL from byte 4 to byte 27, printing that relied on a terminator would run from the
    // name through the star name and into the age.
    raw[27] = 'P';                          // and the padding is not a NUL either
    SetData(raw);
    PrintAllAlienData();
    EXPECT_EQ(printed_, "ID : 7\nName : ABCDEFGH\nStar Name : 123456789012345\nAlien age : 300\n\n");
}

TEST_F(RecordFile, PrintAlienFormat)
{
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    const alien a = Alien(-2147483647 - 1, "Zog", "Vega", 2147483647);
    PrintAlien(&a);
    EXPECT_EQ(printed_, "ID : -2147483648\nName : Zog\nStar Name : Vega\nAlien age : 2147483647\n\n");
}

TEST_F(RecordFile, AnUnusableFileChangesNothingAndIsReported)
{
    // A directory in the data file's place can be neither read nor written.
    ASSERT_EQ(::mkdir(data_file_name, 0755), 0);
    const alien a = Alien(5, "Zog", "Vega", 300);
    // Starts false so that the failed open has to set it; the returned 0 alone would look like an
    // id that is not stored.
    bool failed = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ValueExistsInFile(&a, &failed), 0);
    EXPECT_TRUE(failed);
    GetLocationValueInFile(&a, &failed);
    EXPECT_TRUE(failed);
    WriteInFile(&a, 0);
    PrintAllAlienData();
    EXPECT_EQ(printed_, "");
    // One whole line for each of the four operations, the reason included.
    const std::string line = "alienbase: starship.dat: cannot open: Is a directory\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line + line);
}

// The record index is 32 bits wide: a register of 2^32 records has no index
// left for a create. Shown at a width of 3 records: the limit refuses, where
// a wrapping index would overwrite record 0.
TEST_F(RecordFile, TheIndexLimitRefusesInsteadOfWrapping)
{
    const KeptSettings kept;
    Settings().index_limit = 3;
    const std::string two = Record(1, "A", "S", 1) + Record(2, "B", "S", 2);
    const std::string full_line = "alienbase: starship.dat: the register is full; nothing was written\n";
    const struct {
        const char *what;
        std::string before;
        bool create; // else an update to "Zug Deneb 301"
        int id;
        std::string after;
        std::string errors; // the register full is a store failed: status 1
    } cases[] = {
        {"create into the last index", two, true, 3, two + Record(3, "Tog", "Sirius", 7), ""},
        {"create with no index left", two + Record(3, "C", "S", 3), true, 4, two + Record(3, "C", "S", 3), full_line},
        {"create of a stored id", two + Record(3, "C", "S", 3), true, 2, two + Record(3, "C", "S", 3), ""},
        {"update at the last index", two + Record(3, "C", "S", 3), false, 3, two + Record(3, "Zug", "Deneb", 301), ""},
        {"update past the last index", two + Record(3, "C", "S", 3) + Record(4, "D", "S", 4), false, 4,
         two + Record(3, "C", "S", 3) + Record(4, "D", "S", 4), full_line},
    };
    for (const auto &c : cases) {
        SetData(c.before);
        alien a = c.create ? Alien(c.id, "Tog", "Sirius", 7) : Alien(c.id, "", "", 0);
        console::UseInputText("Zug Deneb 301");
        testing::internal::CaptureStderr();
        const std::uint64_t failed_before = StoreFailures();
        if (c.create)
            CreateData(&a);
        else
            UpdateData(&a);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.what;
        EXPECT_EQ(data(), c.after) << c.what;
        EXPECT_EQ(StoreFailures() - failed_before, c.errors.empty() ? 0u : 1u) << c.what;
    }
    console::UseInput(0);
}

// The shell's exit status: 1 when a create or update the input asked for
// was not stored for a reason of the system (the lock not had in time, a
// file that cannot be opened), 0 for the input's own refusals and for a
// listing that failed.
TEST_F(RecordFile, TheStatusIsOneWhenAStoreFailedForTheSystem)
{
    const KeptSettings kept;
    Settings().lock_wait_ms = 50;
    const std::string stored = Record(5, "Zog", "Vega", 300);
    const struct {
        const char *what;
        const char *input;
        bool locked;    // another process holds the lock throughout
        bool directory; // the register's name is a directory
        int status;
    } cases[] = {
        {"a create", "create 6 A B 1\nexit\n", false, false, 0},
        {"a create of a stored id", "create 5 A B 1\nexit\n", false, false, 0},
        {"a create of id 0", "create 0 A B 1\nexit\n", false, false, 0},
        {"an update of an id not stored", "update 7\nexit\n", false, false, 0},
        {"answers that are no numbers", "create x 6 A B y 1\nexit\n", false, false, 0},
        {"input that ends in a create", "create 6 A", false, false, 0},
        {"a create, the lock not had", "create 6 A B 1\nexit\n", true, false, 1},
        {"an update, the lock not had", "update 5 A B 1\nexit\n", true, false, 1},
        {"a listing, the lock not had", "print\nexit\n", true, false, 0},
        {"a create into a directory", "create 6 A B 1\nexit\n", false, true, 1},
        {"a listing of a directory", "print\nexit\n", false, true, 0},
    };
    for (const auto &c : cases) {
        ::rmdir(data_file_name);
        ::unlink(data_file_name);
        if (c.directory)
            ASSERT_EQ(::mkdir(data_file_name, 0755), 0);
        else
            SetData(stored);
        FreshRegister();
        register_bytes::HeldLock lock(dir_.file(data_file_name), LOCK_EX);
        if (!c.locked)
            lock.Release();
        console::UseInputText(c.input);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunShell(), c.status) << c.what;
        testing::internal::GetCapturedStderr();
    }
    ::rmdir(data_file_name);
    console::UseInput(0);
}

// At a terminal, a listing that shows no record says so; in a pipe it says
// nothing. A listing that failed has said why already.
TEST_F(RecordFile, AnEmptyListingIsNoticedOnlyAtATerminal)
{
    const std::string empty = "alienbase: the register is empty\n";
    // What counts is whether a record was shown, not the file's size: a first id of 0 ends the
    // listing at once, so 64 bytes of records still give the notice.
    const struct {
        const char *what;
        std::string data;
        bool interactive;
        std::string errors;
    } cases[] = {
        {"empty, terminal", "", true, empty},
        {"first id 0, terminal", Record(0, "Nil", "Void", 0) + Record(1, "Zog", "Vega", 300), true, empty},
        {"a trailing piece only, terminal", "\x05\0\0", true, empty},
        {"one record, terminal", Record(1, "Zog", "Vega", 300), true, ""},
        {"empty, pipe", "", false, ""},
    };
    console::SetProgramName("alienbase");
    for (const auto &c : cases) {
        SetData(c.data);
        console::SetInteractive(c.interactive);
        testing::internal::CaptureStderr();
        PrintAllAlienData();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.what;
    }
    // A failed listing has its error line alone.
    ::unlink(data_file_name);
    ASSERT_EQ(::mkdir(data_file_name, 0755), 0);
    // Interactive again, so the notice about an empty register could appear if the failure did not
    // hold it back.
    console::SetInteractive(true);
    testing::internal::CaptureStderr();
    PrintAllAlienData();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "alienbase: starship.dat: cannot open: Is a directory\n");
    console::SetInteractive(false);
}

} // namespace
