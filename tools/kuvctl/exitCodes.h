#pragma once

// kuvctl's exit codes, as scripts and tests rely on them.
enum ExitCode
{
    exitSuccess = 0,
    exitScriptFailed = 1, // an expectation failed or timed out, or a send found no agent
    exitUsageError = 2,   // bad options, an unreadable script or a bad script line
    exitListenFailed = 3, // the port could not be opened
};
