// Each message a program's manual page quotes is one the program can print.
//
// A quoted message is a line of the built page that begins with the program's
// name and a colon: a line of a no-fill block (.nf) or a quoted argument of a
// font macro (.B, .BR, .RB, ...). The program builds its messages from string
// literals joined with variable parts, so a message is taken as printable when
// what follows the program's name can be cut into pieces each of which is
//  - a whole string literal of the program's source (its own folder and
//    console/, comments left out), or
//  - a variable part: a number, a word in single quotes (as the programs quote
//    what was typed), or a system error's text (strerror), or
//  - at the end, "..." after the beginning of a literal (the page's cut).
// The check sees the words, not the situation: it cannot tell that the program
// prints the message when the page says it does, nor that a variable part is
// the one the page shows, nor check a line that does not begin with the
// program's name (such as the "Try ... --help" line).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The string literals of C++ source text, escapes undone; adjacent literals
// ("a" "b") are kept apart, as the pieces they are. Comments and character
// literals are skipped.
void AddLiterals(const std::string &source, std::set<std::string> &literals)
{
    std::size_t i = 0;
    while (i < source.size()) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                return;
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos)
                return;
            i += 2;
        } else if (source[i] == '\'' || source[i] == '"') {
            const char quote = source[i++];
            std::string literal;
            while (i < source.size() && source[i] != quote) {
                char c = source[i++];
                if (c == '\\' && i < source.size()) {
                    c = source[i++];
                    if (c == 'n')
                        c = '\n';
                    else if (c == 't')
                        c = '\t';
                }
                literal += c;
            }
            ++i;
            if (quote == '"')
                literals.insert(literal);
        } else {
            ++i;
        }
    }
}

std::set<std::string> SourceLiterals(const std::vector<fs::path> &folders)
{
    std::set<std::string> literals;
    for (const fs::path &folder : folders)
        for (const auto &entry : fs::directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".cpp" || extension == ".h")
                AddLiterals(ReadFile(entry.path()), literals);
        }
    return literals;
}

// The text a roff line shows, for the escapes the pages use.
std::string Unescape(const std::string &roff)
{
    static const std::pair<const char *, const char *> escapes[] = {
        {"\\-", "-"}, {"\\(dq", "\""}, {"\\(aq", "'"}, {"\\e", "\\"}, {"\\&", ""},
        {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\ ", " "},
    };
    std::string text;
    for (std::size_t i = 0; i < roff.size();) {
        bool replaced = false;
        for (const auto &[from, to] : escapes)
            if (roff.compare(i, std::strlen(from), from) == 0) {
                text += to;
                i += std::strlen(from);
                replaced = true;
                break;
            }
        if (!replaced)
            text += roff[i++];
    }
    return text;
}

// Every message the page quotes, each without the program's name in front
// (starting with ": ").
std::vector<std::string> QuotedMessages(const std::string &page, const std::string &program)
{
    const std::string prefix = program + ": ";
    const std::size_t name = program.size();
    std::vector<std::string> messages;
    std::istringstream lines(page);
    std::string line;
    bool no_fill = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".nf", 0) == 0) {
            no_fill = true;
        } else if (line.rfind(".fi", 0) == 0) {
            no_fill = false;
        } else if (line.rfind(".", 0) == 0) {
            static const std::regex argument("\"([^\"]*)\"");
            for (std::sregex_iterator it(line.begin(), line.end(), argument), end; it != end; ++it) {
                const std::string text = Unescape((*it)[1].str());
                if (text.rfind(prefix, 0) == 0)
                    messages.push_back(text.substr(name));
            }
        } else if (no_fill) {
            const std::string text = Unescape(line);
            if (text.rfind(prefix, 0) == 0)
                messages.push_back(text.substr(name));
        }
    }
    return messages;
}

// Whether `message` is made of whole literals and variable parts, as the
// header says: a walk over the positions reachable from its start. The
// ": " after the program's name is the literal of a notice's or refusal's
// frame, or the start of the message's own first literal.
bool Printable(const std::string &message, const std::set<std::string> &literals)
{
    std::vector<std::string> error_texts;
    for (int code = 1; code < 134; ++code)
        error_texts.emplace_back(std::strerror(code));
    const std::size_t size = message.size();
    const bool elided = size >= 3 && message.compare(size - 3, 3, "...") == 0;
    std::vector<bool> reached(size + 1, false);
    reached[0] = true;
    if (message.rfind(": ", 0) == 0)
        reached[2] = true;
    for (std::size_t i = 0; i < size; ++i) {
        if (!reached[i])
            continue;
        const std::string_view rest(message.data() + i, size - i);
        for (const std::string &literal : literals) {
            if (literal.empty())
                continue;
            if (rest.substr(0, literal.size()) == literal)
                reached[i + literal.size()] = true;
            // The page's "..." cuts a literal short.
            if (elided && rest.size() > 3 && literal.compare(0, rest.size() - 3, rest.substr(0, rest.size() - 3)) == 0)
                reached[size] = true;
        }
        std::size_t digits = i + (message[i] == '-' ? 1 : 0);
        const std::size_t first_digit = digits;
        while (digits < size && message[digits] >= '0' && message[digits] <= '9')
            ++digits;
        if (digits > first_digit)
            reached[digits] = true;
        if (message[i] == '\'') {
            const std::size_t close = message.find('\'', i + 1);
            if (close != std::string::npos)
                reached[close + 1] = true;
        }
        for (const std::string &error : error_texts)
            if (rest.substr(0, error.size()) == error)
                reached[i + error.size()] = true;
    }
    return reached[size];
}

TEST(QuotedMessageCheck, TellsAMessageMadeOfTheLiteralsFromOneThatIsNot)
{
    const std::set<std::string> literals = {"ID ", " is already stored; nothing will be written",
                                            " is in use by another process; ", "nothing was written",
                                            "starship.dat", ": cannot open: ",
                                            "group ", " of the bomb line names no cell; a group is \"x y \""};
    const struct {
        const char *message;
        bool printable;
    } cases[] = {
        {"ID 5 is already stored; nothing will be written", true},
        {": ID 5 is already stored; nothing will be written", true},
        {": starship.dat: cannot open: Permission denied", true},
        {"ID -12 is already stored; nothing will be written", true},
        {"starship.dat is in use by another process; nothing was written", true},
        {"starship.dat: cannot open: Permission denied", true},
        {"'x y' is in use by another process; nothing was written", true},
        {"group 3 of the bomb line names no cell; a group is ...", true},
        // A word changed, a word added, text that no literal holds.
        {"ID 5 is already stored; nothing will be changed", false},
        {"ID 5 is already stored; nothing will be written (at a terminal)", false},
        {"starship.dat: cannot open: no such thing", false},
        {"group 3 of the bomb line names a cell; a group is ...", false},
        {"ID five is already stored; nothing will be written", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Printable(c.message, literals), c.printable) << c.message;
}

TEST(QuotedMessageCheck, FindsTheMessagesOfAPage)
{
    const std::string page = ".SH DIAGNOSTICS\n"
                             ".RB \\(dq \"duel: extra operand 'x'\" \\(dq,\n"
                             "duel: not quoted outside a no-fill block\n"
                             ".nf\n"
                             "duel: the secret typed is not a number\n"
                             "Try 'duel \\-\\-help' for more information.\n"
                             ".fi\n"
                             ".BR \"game: another program's\" .\n";
    const std::vector<std::string> expected = {": extra operand 'x'", ": the secret typed is not a number"};
    EXPECT_EQ(QuotedMessages(page, "duel"), expected);
}

class ManPage : public testing::TestWithParam<const char *> {};

TEST_P(ManPage, EveryQuotedMessageIsOneTheProgramPrints)
{
    const std::string program = GetParam();
    const fs::path source = LIB_SOURCE_DIR;
    const std::string page = ReadFile(fs::path(LIB_MAN_DIR) / (program + ".1"));
    ASSERT_FALSE(page.empty()) << "no page " << program << ".1 in " << LIB_MAN_DIR;
    const std::set<std::string> literals = SourceLiterals({source / program, source / "console"});
    const std::vector<std::string> messages = QuotedMessages(page, program);
    // Every page quotes at least its refusal of an argument.
    EXPECT_FALSE(messages.empty()) << program << ".1 quotes no message";
    for (const std::string &message : messages)
        EXPECT_TRUE(Printable(message, literals))
            << program << ".1 quotes \"" << program << message
            << "\", which the program's source cannot make";
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage, testing::Values("alienbase", "duel", "game"),
                         [](const testing::TestParamInfo<const char *> &page) { return std::string(page.param); });

} // namespace
