// The record file's operations, called in-process in a fresh working
// directory each.
#include <gtest/gtest.h>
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

class RecordFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        console::UseOutput(&printed_);
        console::SetProgramName("alienbase"); // the lines about the file name it
    }
    void TearDown() override { console::UseOutput(nullptr); }
    std::string data() const { return ReadFile(dir_.file(data_file_name)); }
    void SetData(const std::string &bytes) const { WriteFile(dir_.file(data_file_name), bytes); }

    TempDir dir_;
    testing_support::InDirectory in_dir_{dir_.path()};
    std::string printed_;
};

TEST(RecordLayout, EncodesLittleEndianWithZeroedSpareBytes)
{
    alien a = Alien(7, "Zog", "Vega", 300);
    // Leftovers behind the NULs must not reach the file.
    std::memcpy(a.name + 4, "JUNK", 4);
    std::memcpy(a.star_name + 5, "JUNKJUNKJ", 9);
    const std::string expected("\x07\x00\x00\x00"
                               "Zog\0\0\0\0\0"
                               "Vega\0\0\0\0\0\0\0\0\0\0\0"
                               "\0"
                               "\x2c\x01\x00\x00",
                               32);
    EXPECT_EQ(Record(a), expected);

    const alien negative = Alien(-2, "", "", -1);
    EXPECT_EQ(Record(negative).substr(0, 4), std::string("\xfe\xff\xff\xff", 4));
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
    bool failed = true;
    EXPECT_EQ(ValueExistsInFile(&a, &failed), 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(GetLocationValueInFile(&a, &failed), 4294967295u);
    EXPECT_FALSE(failed);
}

TEST_F(RecordFile, PositionSearch)
{
    SetData(Record(Alien(1, "A", "S", 1)) + Record(Alien(2, "B", "S", 2)) + Record(Alien(3, "C", "S", 3)));
    const alien absent = Alien(9, "", "", 0);
    const alien second = Alien(2, "", "", 0);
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
    ASSERT_TRUE(TheRegister().Take(Hold::shared, "nothing was listed"));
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
    PrintAllAlienData();
    EXPECT_EQ(printed_, "ID : 1\nName : Zog\nStar Name : Vega\nAlien age : 300\n\n");
    const alien third = Alien(3, "", "", 0);
    EXPECT_EQ(ValueExistsInFile(&third), 1);
    EXPECT_EQ(GetLocationValueInFile(&third), 2u);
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
    raw[27] = 'P';                          // and the padding is not a NUL either
    SetData(raw);
    PrintAllAlienData();
    EXPECT_EQ(printed_, "ID : 7\nName : ABCDEFGH\nStar Name : 123456789012345\nAlien age : 300\n\n");
}

TEST_F(RecordFile, PrintAlienFormat)
{
    const alien a = Alien(-2147483647 - 1, "Zog", "Vega", 2147483647);
    PrintAlien(&a);
    EXPECT_EQ(printed_, "ID : -2147483648\nName : Zog\nStar Name : Vega\nAlien age : 2147483647\n\n");
}

TEST_F(RecordFile, AnUnusableFileChangesNothingAndIsReported)
{
    // A directory in the data file's place can be neither read nor written.
    ASSERT_EQ(::mkdir(data_file_name, 0755), 0);
    const alien a = Alien(5, "Zog", "Vega", 300);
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
        std::string errors;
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
        if (c.create)
            CreateData(&a);
        else
            UpdateData(&a);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.what;
        EXPECT_EQ(data(), c.after) << c.what;
    }
    console::UseInput(0);
}

// At a terminal, a listing that shows no record says so; in a pipe it says
// nothing. A listing that failed has said why already.
TEST_F(RecordFile, AnEmptyListingIsNoticedOnlyAtATerminal)
{
    const std::string empty = "alienbase: the register is empty\n";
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
    console::SetInteractive(true);
    testing::internal::CaptureStderr();
    PrintAllAlienData();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "alienbase: starship.dat: cannot open: Is a directory\n");
    console::SetInteractive(false);
}

} // namespace
