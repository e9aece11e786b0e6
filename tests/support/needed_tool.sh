# Sourced by the test scripts: the rule of tests/support/needed_tool.h for a
# tool a check needs. Under continuous integration (CI set to anything but
# nothing, 0, false, no or off, as .ci/run sets it) a missing tool fails the
# script, naming the tool; elsewhere the check is left out, saying what to
# install.
#
# needed_tool <script> <tool> <package> <what is left out without it>
# True when the tool is on PATH; false, after saying so, when it is not and
# CI is unset; exits with status 1 when it is not and CI is set.
needed_tool() {
    local script=$1 tool=$2 package=$3 left_out=$4
    command -v "$tool" >/dev/null && return 0
    case ${CI:-} in
    '' | 0 | [Ff][Aa][Ll][Ss][Ee] | [Nn][Oo] | [Oo][Ff][Ff]) ;;
    *)
        echo "$script: FAILED: $tool not found (apt-get install $package), and CI is set: $left_out" >&2
        exit 1
        ;;
    esac
    echo "-- $script: $tool not found (apt-get install $package): $left_out"
    return 1
}
