# Writes Lib.3, the reference page of Lib, from the comments of Lib.h, so that
# the page says what the header says:
#  - the header's opening comment gives the NAME line (its first sentence
#    after "Lib:") and the DESCRIPTION with the conventions;
#  - each "/* ---- Family ---- */" line opens a family;
#  - a comment directly above a declaration is that declaration's contract;
#    a comment followed by a blank line is a note on the family;
#  - comments may span several lines; their lines are joined;
#  - a paragraph of the opening comment that starts "Threads:" is the page's
#    THREADS section;
#  - the LIB_ macros of the declarations are the compiler's business and are
#    left out, LIB_CONST_IN_C shown as the const that C sees.
# The EXAMPLES section shows the program in the file given as example and
# what it prints, the file given as example_output. The names of the routines,
# one a line, go to the file given as names, for the pages that link to this
# one.
#
# usage: awk -v version=1.0.0 -v date=2026-12-24 -v out=Lib.3 -v names=Lib.3.names \
#            -v example=Lib.3.example.c -v example_output=Lib.3.example.out -f Lib.3.awk Lib.h

# Text made safe for roff: backslashes printed as such, and no line taken
# for a request because it starts with a period or an apostrophe.
function roff(text) {
    gsub(/\\/, "\\e", text)
    if (text ~ /^[.']/)
        text = "\\&" text
    return text
}
function squeeze(text) {
    gsub(/[ \t\n]+/, " ", text)
    sub(/^ /, "", text)
    sub(/ $/, "", text)
    return text
}
function emit(line) {
    body[++lines] = line
}
# The text of a comment line without its frame: "/*", a leading "*", "*/".
function comment_text(line) {
    sub(/^[ \t]*\/\*+/, "", line)
    sub(/\*+\/[ \t]*$/, "", line)
    sub(/^[ \t]*\*( |$)/, "", line)
    return line
}
# Braces of a line outside its comments.
function braces(line,    opened, closed) {
    gsub(/\/\*.*\*\//, "", line)
    opened = gsub(/\{/, "{", line)
    closed = gsub(/\}/, "}", line)
    return opened - closed
}
function family(name) {
    families[++nfamilies] = name
    emit(".SS " roff(name))
}
# A comment that belongs to no declaration.
function flush_note() {
    if (!pending)
        return
    pending = 0
    if (nfamilies > 0)
        emit(".PP\n" roff(squeeze(note)))
}
# The opening comment: its first sentence names the library, the rest is
# description; a line starting with "-" opens a list item.
function opening(    i, text, first, item) {
    text = ""
    for (i = 1; i <= ntop && top[i] == ""; i++)
        ;
    for (; i <= ntop && top[i] != ""; i++)
        text = text " " top[i]
    text = squeeze(text)
    sub(/^Lib: */, "", text)
    first = index(text, ". ")
    name_line = first ? substr(text, 1, first - 1) : text
    description = first ? substr(text, first + 2) : ""
    item = ""
    for (; i <= ntop; i++) {
        if (top[i] == "" || top[i] ~ /^[ \t]*- /) {
            convene(item)
            item = top[i]
        } else {
            item = item " " top[i]
        }
    }
    convene(item)
}
function convene(item) {
    item = squeeze(item)
    if (item == "")
        return
    if (item ~ /^Threads: /) {
        sub(/^Threads: /, "", item)
        threads = toupper(substr(item, 1, 1)) substr(item, 2)
    } else {
        convention[++nconventions] = item
    }
}
# A file's lines, as lines of a no-fill display.
function display(file,    line) {
    print ".PP\n.in +4n\n.EX" > out
    while ((getline line < file) > 0)
        print roff(line) > out
    close(file)
    print ".EE\n.in" > out
}
function finish_declaration(    text, name, shown, n, i, parts) {
    if (decl ~ /^static_assert/) {
        decl = ""
        return
    }
    if (decl ~ /^(typedef|struct|union)/ && decl ~ /\{/) {
        # A structure is shown as it is written, comments on its fields too.
        emit(".PP")
        if (contract != "")
            emit(roff(squeeze(contract)))
        emit(".PP\n.RS\n.nf")
        n = split(decl, parts, "\n")
        for (i = 1; i <= n; i++)
            emit(roff(parts[i]))
        emit(".fi\n.RE")
    } else {
        shown = squeeze(decl)
        sub(/^inline /, "", shown)
        gsub(/LIB_CONST_IN_C/, "const", shown)
        gsub(/ *LIB_[A-Z_]+(\([^()]*(\([^()]*\))?[^()]*\))?/, "", shown)
        if (shown !~ /;$/)
            shown = shown ";"
        emit(".TP\n.B " roff(shown))
        emit(contract != "" ? roff(squeeze(contract)) : "\\&")
        if (shown !~ /^typedef/ && match(shown, /[A-Za-z_][A-Za-z_0-9]*[ \t]*\(/)) {
            name = substr(shown, RSTART, RLENGTH)
            sub(/[ \t]*\($/, "", name)
            if (!(name in routines))
                routine_order[++nroutines] = name
            routines[name] = 1
        }
    }
    decl = ""
    contract = ""
}

BEGIN {
    state = "code"
    lines = 0
}

# Inside a block comment: gather its lines until it closes.
state == "comment" {
    closes = $0 ~ /\*\//
    if (in_top)
        top[++ntop] = comment_text($0)
    else
        note = note " " comment_text($0)
    if (closes) {
        state = "code"
        if (in_top)
            in_top = 0
        else
            pending = 1
    }
    next
}

# Inside a declaration: gather it until its braces close and a ';' ends it;
# a function body is skipped.
state == "decl" || state == "body" {
    depth += braces($0)
    if (state == "body") {
        if (depth == 0) {
            state = "code"
            finish_declaration()
        }
        next
    }
    if (decl !~ /^(typedef|struct|union|static_assert)/ && $0 ~ /\{/) {
        part = $0
        sub(/\{.*/, "", part)
        decl = decl "\n" part
        state = depth == 0 ? "code" : "body"
        if (state == "code")
            finish_declaration()
        next
    }
    decl = decl "\n" $0
    if (depth == 0 && $0 ~ /;[ \t]*(\/\*.*\*\/)?[ \t]*$/) {
        state = "code"
        finish_declaration()
    }
    next
}

/^[ \t]*$/ {
    flush_note()
    next
}

/^[ \t]*\/\* *-+ .* -+ *\*\/[ \t]*$/ {
    flush_note()
    heading = $0
    sub(/^[ \t]*\/\* *-+ */, "", heading)
    sub(/ *-+ *\*\/[ \t]*$/, "", heading)
    family(heading)
    next
}

/^[ \t]*\/\*/ {
    flush_note()
    if (!seen_top) {
        seen_top = 1
        in_top = 1
        top[++ntop] = comment_text($0)
        if ($0 ~ /\*\//)
            in_top = 0
        else
            state = "comment"
        next
    }
    note = comment_text($0)
    if ($0 ~ /\*\//)
        pending = 1
    else
        state = "comment"
    next
}

/^[ \t]*#/ {
    flush_note()
    next
}

/^[ \t]*extern "C" \{/ {
    flush_note()
    next
}

# The end of the C declarations: what follows is for C++ only.
/^[ \t]*\}.*extern "C"/ {
    flush_note()
    family("For C++ only")
    next
}

{
    contract = pending ? note : ""
    pending = 0
    decl = $0
    sub(/^[ \t]+/, "", decl)
    depth = braces($0)
    if (decl !~ /^(typedef|struct|union|static_assert)/ && decl ~ /\{/) {
        sub(/\{.*/, "", decl)
        if (depth == 0)
            finish_declaration()
        else
            state = "body"
        next
    }
    if (depth == 0 && decl ~ /;[ \t]*(\/\*.*\*\/)?[ \t]*$/)
        finish_declaration()
    else
        state = "decl"
}

END {
    opening()
    print ".TH LIB 3 " date " \"Lib " version "\" \"Library Functions Manual\"" > out
    # Declarations read best unhyphenated and not stretched to the margin.
    print ".nh" > out
    print ".ad l" > out
    print ".SH NAME" > out
    text = "Lib"
    for (i = 1; i <= nroutines; i++) {
        text = text ", " routine_order[i]
        print routine_order[i] > names
    }
    close(names)
    print text " \\- " roff(name_line) > out
    print ".SH SYNOPSIS" > out
    print ".nf" > out
    print ".B #include <Lib.h>" > out
    print ".fi" > out
    print ".PP" > out
    print "Link with" > out
    print ".B \\-lLib" > out
    print "(from CMake, find_package(Lib) and the target Lib::Lib; or pkg\\-config Lib)." > out
    print ".SH DESCRIPTION" > out
    if (description != "")
        print roff(description) > out
    for (i = 1; i <= nconventions; i++) {
        text = convention[i]
        if (text ~ /^- /) {
            sub(/^- /, "", text)
            print ".IP \\(bu 2" > out
        } else {
            print ".PP" > out
        }
        print roff(text) > out
    }
    print ".PP" > out
    print "The families, each described below:" > out
    for (i = 1; i <= nfamilies; i++) {
        print ".IP \\(bu 2" > out
        print roff(families[i]) > out
    }
    print ".SH FAMILIES" > out
    for (i = 1; i <= lines; i++)
        print body[i] > out
    if (threads != "") {
        print ".SH THREADS" > out
        print roff(threads) > out
    }
    print ".SH VERSION" > out
    print "This page describes Lib " version "." > out
    print ".B Lib.h" > out
    print "includes" > out
    print ".BR LibVersion.h ," > out
    print "which defines" > out
    print ".BR LIB_VERSION_MAJOR ," > out
    print ".B LIB_VERSION_MINOR" > out
    print "and" > out
    print ".B LIB_VERSION_PATCH" > out
    print "as integers," > out
    print ".B LIB_VERSION_STRING" > out
    print "as the string \"" version "\"" > out
    print "and" > out
    print ".B LIB_VERSION_NUMBER" > out
    print "as major * 10000 + minor * 100 + patch, for comparisons in" > out
    print ".BR #if ." > out
    print ".BR LibVersion ()" > out
    print "gives the version of the library a program runs with." > out
    print ".SH EXAMPLES" > out
    print "The program below keeps the squares 1 to 16 on a stack, searches a read\\-only text" > out
    print "and turns a date into days. It prints:" > out
    display(example_output)
    print ".SS Program source" > out
    display(example)
    print ".SH SEE ALSO" > out
    print ".BR alienbase (1)," > out
    print ".BR duel (1)," > out
    print ".BR game (1)" > out
}
