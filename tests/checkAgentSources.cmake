# Fails when the agent's code (src/) includes a header of the simulated SDK or of the stand-in
# recorder: the agent must build against the vendor's libraries too, where those headers do not
# exist. The agent's library has no include path to them either; this also catches a path
# spelled out by hand.
# Run as: cmake -DROOT=<source folder> -P checkAgentSources.cmake
file(GLOB_RECURSE sources "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
set(offenders)
foreach(source ${sources})
    file(STRINGS "${source}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?(simsdk/|simControl|simrecorder/|recorderControl|recordingEngine|screenRecording|recorderScenario|sim[A-Z][A-Za-z]*\\.h)")
    foreach(hit ${hits})
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        list(APPEND offenders "${name}: ${hit}")
    endforeach()
endforeach()
if(offenders)
    list(JOIN offenders "\n  " text)
    message(FATAL_ERROR "Agent code includes headers of the simulated SDK or the stand-in recorder:\n  ${text}")
endif()
message(STATUS "Agent code includes no header of the simulated SDK or the stand-in recorder (${ROOT}/src)")
