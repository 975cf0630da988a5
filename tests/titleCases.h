#pragma once

// Finding a window by its title: the cases that the in-memory and X11 back ends' tests and the
// run of the real FindWindowW under Wine share, so that every back end matches titles as the
// Windows search does (without regard to letter case).
struct TitleCase
{
    const char* name;
    const char* windowTitle; // UTF-8
    const char* searched;    // UTF-8
    bool found;
    // false: Windows compares UTF-16 units by its own case table, which has no rule worth
    // pinning here (code points outside the BMP, letters with two lower-case forms such as the
    // final sigma, signs that only fold one way).
    bool onWindows;
};

inline constexpr TitleCase titleCases[] = {
    {"Exact", "KUV Classroom", "KUV Classroom", true, true},
    {"OtherCase", "kuv classroom", "KUV Classroom", true, true},
    {"MixedCase", "KuV ClAsSrOoM", "kUv cLaSsRoOm", true, true},
    {"LatinAccents", "Caf\xC3\xA9 \xC3\x89l\xC3\xA8ve", "CAF\xC3\x89 \xC3\xA9L\xC3\x88VE", true, true},
    {"Cyrillic", "\xD0\xA3\xD1\x80\xD0\xBE\xD0\xBA", "\xD0\xA3\xD0\xA0\xD0\x9E\xD0\x9A", true, true},
    {"GreekFinalSigma", "\xCE\xA4\xCE\xA1\xCE\x8A\xCE\xA4\xCE\x97\xCE\xA3",
     "\xCF\x84\xCF\x81\xCE\xAF\xCF\x84\xCE\xB7\xCF\x82", true, false},
    {"FullWidthLetters", "\xEF\xBC\xAB\xEF\xBC\xB5\xEF\xBC\xB6", "\xEF\xBD\x8B\xEF\xBD\x95\xEF\xBD\x96", true,
     true},
    {"Cjk", "\xE8\xAF\xBE\xE5\xA0\x82 \xE2\x80\x93 B", "\xE8\xAF\xBE\xE5\xA0\x82 \xE2\x80\x93 b", true, true},
    {"PrefixIsNoMatch", "KUV Classroom 1", "KUV Classroom", false, true},
    {"LongerIsNoMatch", "KUV Classroom", "kuv classroom 1", false, true},
    {"OtherWord", "KUV Classroom", "KUV Classrooms", false, true},
    {"SharpSIsNotDoubleS",
     "Stra\xC3\x9F"
     "e",
     "STRASSE", false, true},
    {"NoNormalisation", "Caf\xC3\xA9", "Cafe\xCC\x81", false, true},
    {"SearchNotUtf8", "KUV", "KUV\xFF\xFE", false, true},
    {"KelvinSigns", "\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA", "kkkk", true, false},
    {"OutsideTheBmp", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true, false},
    {"DotlessI", "\xC4\xB1", "I", false, false},
};
