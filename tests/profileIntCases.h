#pragma once

#include <climits>

// Reading an integer from a private profile (ini) file: the cases that the POSIX back end's
// tests and the run of the real GetPrivateProfileIntA under Wine share, so both follow one
// set of rules. The default is 9 throughout, so a value read as 0 and a missing value differ.
struct ProfileIntCase
{
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    int expected;
    bool onWindows; // false: our own choice where the Windows call has no rule worth pinning
};

inline constexpr ProfileIntCase profileIntCases[] = {
    {"Exact", "[Log]\nLevel=2\n", "Log", "Level", 2, true},
    {"SectionAndKeyIgnoreCase", "[lOG]\nlevel=2\n", "LOG", "LEVEL", 2, true},
    {"BlanksAroundLinesAndValues", "  [Log]  \n\t Level  =   7  \n", "Log", "Level", 7, true},
    {"LeadingDigits", "[Log]\nLevel=12ab\n", "Log", "Level", 12, true},
    {"Negative", "[Log]\nLevel=-3\n", "Log", "Level", -3, true},
    {"PlusSign", "[Log]\nLevel=+4\n", "Log", "Level", 4, true},
    {"NonNumericIsZero", "[Log]\nLevel=ab\n", "Log", "Level", 0, true},
    {"ValueWithInnerBlanks", "[Log]\nLevel= 2 3\n", "Log", "Level", 2, true},
    {"QuotedValue", "[Log]\nLevel=\"5\"\n", "Log", "Level", 5, true},
    {"EmptyValueIsMissing", "[Log]\nLevel=\n", "Log", "Level", 9, true},
    {"MissingKey", "[Log]\nOther=1\n", "Log", "Level", 9, true},
    {"MissingSection", "[Other]\nLevel=1\n", "Log", "Level", 9, true},
    {"KeyOfAnotherSection", "[Other]\nLevel=1\n[Log]\nX=1\n", "Log", "Level", 9, true},
    {"KeyBeforeAnySection", "Level=1\n[Log]\n", "Log", "Level", 9, true},
    {"Comments", "; top\n\n[Log]\n; Level=5\n\nLevel=3\n", "Log", "Level", 3, true},
    {"HashComments", "[Log]\n# Level=6\nLevel=3\n", "Log", "Level", 3, false},
    {"CarriageReturns", "[Log]\r\nLevel=2\r\n", "Log", "Level", 2, true},
    {"FirstKeyWins", "[Log]\nLevel=1\nLevel=2\n", "Log", "Level", 1, true},
    {"ByteOrderMark", "\xEF\xBB\xBF[Log]\nLevel=2\n", "Log", "Level", 2, false},
    {"LaterSection", "[A]\nx=1\n[Log]\nLevel=8\n[B]\nLevel=1\n", "Log", "Level", 8, true},
    {"HugeValueSaturates", "[Log]\nLevel=99999999999\n", "Log", "Level", INT_MAX, false},
};
