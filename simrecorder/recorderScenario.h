#pragma once

#include "recorder/recorder.h"

#include <string>
#include <vector>

// What the stand-in recorder answers, from a scenario file (JSON). Every key is optional.
struct RecorderScenario
{
    struct Device
    {
        std::string id;
        std::string name;
        int flag = 0;
    };

    std::vector<Device> microphones;
    std::vector<Device> speakers;
    // recorder_start returns startResult, when it is not 0, for its first startFailures calls
    // (all of them when startFailures is negative), before it tries to record.
    int startResult = 0;
    int startFailures = -1;
    // A recording that starts breaks off breakOffAfterMs after its start (never when negative)
    // as a failing device would end it, and onError gets breakOffCode.
    int breakOffAfterMs = -1;
    int breakOffCode = 0;
    // False when the file could not be read or is not a scenario.
    bool valid = true;

    // The scenario of the JSON text; an empty text is the built-in one (no devices). A text
    // that is not JSON, or holds an unknown key or a value of the wrong type, is refused on
    // standard error, naming the file's path (when given) and the fault once.
    static RecorderScenario fromJson(const std::string& text, const std::string& path = {});
    // The scenario named by KUVREC_SCENARIO, the built-in one when it is unset.
    static RecorderScenario fromEnvironment();

    // The device as an entry of the library's lists: its id and its name, each UTF-8 and
    // zero-terminated in a half of the identification bytes (cut at a character boundary).
    static RecorderDevice entryOf(const Device& device);
    // The id kept in an entry's identification.
    static std::string idOf(const RecorderDevice& entry);
};
